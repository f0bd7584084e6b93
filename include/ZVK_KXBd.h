/* ZVK_KXBd: the core library's C interface. Families are declared in
   include/zvk_kxbd/, one header per family, in the order a host calls them.

   Conventions of every export: int32 results, 0 is success; a bad argument
   gets the documented code (or -1 where none is documented), never a crash;
   exceptions never leave an export. Centred picture coordinates run -256..255
   with y upwards; overlay coordinates 0..511 with y downwards. */
#ifndef ZVK_KXBD_H
#define ZVK_KXBD_H

#include <stdint.h>

#define ZVK_KXBD_API __attribute__((visibility("default")))

#include "zvk_kxbd/io.h"         /* IO_: message pump, OK/exit flags */
#include "zvk_kxbd/initype.h"    /* ZVK_INITYP_: the CON record */
#include "zvk_kxbd/fg.h"         /* FG_: frame-buffer store and pixel access */
#include "zvk_kxbd/kxb_display.h" /* KXB_: display of the shown picture, palettes */
#include "zvk_kxbd/kxb_live.h"   /* KXB_: acquisition, live callback, text commands */
#include "zvk_kxbd/gr.h"         /* GR_: drawing primitives and palettes */
#include "zvk_kxbd/drw2.h"       /* DRW2_: coordinate-system drawing */
#include "zvk_kxbd/led.h"        /* LED_: reference picture, shading correction */
#include "zvk_kxbd/mat.h"        /* MAT_: plane geometry */
#include "zvk_kxbd/mov.h"        /* MOV_: measuring engine */
#include "zvk_kxbd/scr.h"        /* SCR_: screen objects and window tasks */
#include "zvk_kxbd/hat.h"        /* HAT_: direct object edits */
#include "zvk_kxbd/uti.h"        /* UTI_, NW_UTI_RAHMEN: error texts, utilities */
#include "zvk_kxbd/seg.h"        /* SEG_: chain-code segmentation */
#include "zvk_kxbd/kx.h"         /* KX_: ready-made procedures */
#include "zvk_kxbd/dxf.h"        /* DXF_, HD_: DXF overlay */

#endif /* ZVK_KXBD_H */
