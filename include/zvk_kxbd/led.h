/* LED_: the reference picture of the empty, lit field and the shading
   correction. Included by ZVK_KXBd.h (include that one).

   Uneven lighting is compensated by dividing a grey value g by the value r
   that the reference picture holds at the same place: min(255, g * 255 / r).
   The reference picture has the frame buffers' layout: pixel (x, y) of the
   centred picture coordinates is byte (y + 256) * 512 + (x + 256), so every
   correction divides by the reference taken at the same pixel.

   Before LED_INILED and after LED_DEINILED there is no reference picture:
   reads give 0, the corrections give the uncorrected value (0..255) and
   writes do nothing. A reference picture that LED_INILED has made holds 255
   everywhere until a capture, so it corrects nothing. Every export may be
   called from any thread. */
#ifndef ZVK_KXBD_LED_H
#define ZVK_KXBD_LED_H

#include <stdint.h>

#ifndef ZVK_KXBD_API
#define ZVK_KXBD_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Reference picture (LED_) ------------------------------------------ */

/* Makes the reference picture once. 0, also when it exists already; 114
   when memory for it is missing. */
ZVK_KXBD_API int32_t LED_INILED(void);
/* Frees the reference picture; the shading correction counts as not
   initialised afterwards (measurements answer 2). Always 0. */
ZVK_KXBD_API int32_t LED_DEINILED(void);
/* Copies frame buffer 1 into the reference picture without any check; it
   does not make the correction count as initialised. Always 0. */
ZVK_KXBD_API int32_t LED_LOADLED(void);
/* Checks that frame buffer 1 shows a lit field and captures it as the
   reference picture; from then on the shading correction counts as
   initialised. The field is tested on a grid of every ninth pixel (the
   corners cut at 45 degrees by SYSTEM "ECKE" * 1.4 pixels) against the
   larger CON edge threshold t: with s = LED "Sicherh" (20), a point at or
   below t + s is dim, one at or below t - s dark (both limits kept within
   0..255). 0 captured; 114 when BEL "dunkel" (10) or more points are dark,
   more than BEL "duster" (20) are dim, the picture is zoomed, or there is no
   reference picture or frame buffer. A failure keeps the previous
   reference. */
ZVK_KXBD_API int32_t LED_STREUINIT(void);

/* ---- Reference pixels (LED_) ------------------------------------------- */

/* Reference value at (x, y), both limited to -256..255 first. A value below
   10 is replaced by 1 (in the picture too) and 1 is returned. */
ZVK_KXBD_API uint8_t LED_GETLEDPIX(int32_t x, int32_t y);
/* Writes the low byte of value at (x, y), both limited to -256..255. */
ZVK_KXBD_API void    LED_SETLEDPIX(int32_t x, int32_t y, int32_t value);
/* Reference byte at linear address 0..262143; 0 outside. */
ZVK_KXBD_API uint8_t LED_GETLEDPIXLIN(int32_t address);
/* Writes the low byte of value at a linear address; ignored outside 0..262143. */
ZVK_KXBD_API void    LED_SETLEDPIXLIN(int32_t address, int32_t value);

/* ---- Shading correction (LED_) ----------------------------------------- */

/* Corrected grey value at (x, y) of the active calculation buffer, 0..255:
   min(255, g * 255 / LED_GETLEDPIX(x, y)) with g = FG_GETBSPIX(x, y), so 0
   outside the picture. */
ZVK_KXBD_API int32_t LED_STREUKORRKOORD(int32_t x, int32_t y);
/* Corrected grey value at a linear address of the active calculation
   buffer, 0..255: -1 gives 255, -2 gives 0, any other address outside
   0..262143 gives 255; otherwise min(255, g * 255 / r) with r the reference
   byte at the address (0 counts as 1). */
ZVK_KXBD_API int32_t LED_STREUKORRPIX(int32_t address);
/* A grey value corrected as if it stood at a linear address:
   min(255, value * 255 / r), limited to 0..255, with r the reference byte at
   the address (0 counts as 1). Outside 0..262143: value limited to 0..255. */
ZVK_KXBD_API int32_t LED_STREUKORRWERTPIX(int32_t address, int32_t value);

#ifdef __cplusplus
}
#endif

#endif /* ZVK_KXBD_LED_H */
