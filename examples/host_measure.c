/* A host program that measures: the library on its camera, the reference of
   the lit field, the grey slopes, a measuring window across the edge of a
   part, and the edge point and edge angle in millimetres and degrees. */
#include <stdio.h>

#include "ZVK_KXBd.h"

/* Where this station's field is free and where its part lies (centred
   picture pixels, y upwards), and a window across the part's edge (display
   points, y downwards). */
enum { FIELD_X = -150, FIELD_Y = 150, PART_X = 150, PART_Y = -150 };
enum { LEFT = 206, TOP = 206, RIGHT = 306, BOTTOM = 306 };

int main(void) {
    int32_t code = KX_INITIALIZE(); /* CON record, frame buffers, camera, reference block */
    if (code != 0) {
        fprintf(stderr, "start failed: %d\n", code);
        return 1;
    }
    KXB_LIVEON(0); /* pictures one at a time */

    /* Every grey value is divided by the reference picture of the empty lit
       field: take it with the part out of view. The simulated camera always
       films its part, so here the input table turns every camera value into
       white for that one picture: the flat reference of an even light. */
    int32_t white[256];
    for (int i = 0; i < 256; ++i) white[i] = 255;
    KXB_ADCLUTINI(white, 255);
    code = KX_LEDTEST();
    KXB_ADCLINLUT();
    if (code != 0) {
        fprintf(stderr, "reference failed: %d\n", code);
        return 1;
    }

    /* A picture of the part. The nominal-slope mode ("SubP" 0) needs the
       grey slopes: a sharp edge changes the grey value by the step between
       field and part within one pixel. The edge threshold lies halfway. */
    KXB_GETFRAME();
    TConRecord con;
    ZVK_INITYP_GETCON(&con);
    const int32_t field = LED_STREUKORRKOORD(FIELD_X, FIELD_Y);
    const int32_t part = LED_STREUKORRKOORD(PART_X, PART_Y);
    con.GrauKanteX = con.GrauKanteY = (field + part) / 2;
    con.GwXProMy = (float)(field - part) / con.uProPiX;
    con.GwYProMy = (float)(field - part) / con.uProPiY;
    ZVK_INITYP_PUTCON(&con);
    SCR_INITIALIZE(); /* the objects take the new thresholds */

    /* The window must cross the edge: the part enters through its border. */
    int32_t window = 0;
    SCR_DEFINEWINDOWATXY(LEFT, TOP, RIGHT, BOTTOM, 0, &window);
    float r, mpx, mpy, x, y, angle1, angle2;
    code = SCR_SETWINDOWTASK(window, kx_Kanten, -1, &r, &mpx, &mpy, &x, &y, &angle1, &angle2);
    printf("edge point: %d  x %.4f mm  y %.4f mm\n", code, x, y);
    code = SCR_SETWINDOWTASK(window, kx_Winkel, -1, &r, &mpx, &mpy, &x, &y, &angle1, &angle2);
    printf("edge angle: %d  %.3f degrees\n", code, angle1);

    SCR_DEINITIALIZE();
    LED_DEINILED();
    FG_DEINIBS(); /* stops the camera */
    return code == 0 ? 0 : 1;
}
