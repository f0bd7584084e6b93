/* The CON settings record: the calibration of one measuring station, kept in
   section "CON" of "ZVK_KX.ini". The record always lives in the caller's
   memory; the library never keeps the caller's address. */
#ifndef ZVK_KXBD_INITYPE_H
#define ZVK_KXBD_INITYPE_H

#include <stdint.h>

#ifndef ZVK_KXBD_API
#define ZVK_KXBD_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Eight 32-bit fields, 32 bytes. */
typedef struct TConRecord {
    int32_t GrauKanteX; /* edge grey threshold in x (default 110) */
    int32_t GrauKanteY; /* edge grey threshold in y (default 110) */
    float   uProPiX;    /* micrometres per pixel in x (default 15) */
    float   uProPiY;    /* micrometres per pixel in y (default 15) */
    int32_t Us;         /* camera offset setting (default 4) */
    int32_t Os;         /* camera gain index 0..63 (default 38) */
    float   GwXProMy;   /* grey-value change per micrometre in x (default 2.84) */
    float   GwYProMy;   /* grey-value change per micrometre in y (default 4.5) */
} TConRecord;

/* ---- CON record (ZVK_INITYP_) ------------------------------------------- */

/* Fills *con from section "CON"; a missing key, or a real field whose text is
   not a number, takes its default. 0, or -1 for a null pointer. */
ZVK_KXBD_API int32_t ZVK_INITYP_GETCON(TConRecord* con);
/* Writes the eight fields to section "CON" (integers plain, reals with three
   decimals right-aligned in six characters: " 7.500"), numbers always with a
   point, as one replacement of the file: a reader, or a writer killed
   meanwhile, leaves the old record or the new one, never a mix. 0, or -1
   with nothing changed for a null pointer, a pixel size or grey slope that
   is not finite or not above 0 (also as its three decimals read back: 0.0004
   is refused) or above 1e6, or a write that did not reach the file (a
   folder or file that may not be written, a full disk; it is logged). */
ZVK_KXBD_API int32_t ZVK_INITYP_PUTCON(const TConRecord* con);

#ifdef __cplusplus
}
#endif

#endif /* ZVK_KXBD_INITYPE_H */
