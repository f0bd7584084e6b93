/* Frame-buffer store of ZVK_KXBd: four frame buffers of 512 x 512 eight-bit
   grey values, rows bottom-up (row 0 is the bottom row of the picture), the
   active calculation buffer that pixel access reads and writes, and the host
   windows the picture is shown in.

   Centred picture coordinates: x and y in -256..255, origin at the picture
   centre, y upwards; pixel (x, y) is byte (y + 256) * 512 + (x + 256).

   Before FG_INIBS and after FG_DEINIBS there are no buffers: reads give 0
   (as stated below) and writes do nothing. Every export may be called from
   any thread; hosts that write through the buffer addresses directly switch
   live pictures off first. */
#ifndef ZVK_KXBD_FG_H
#define ZVK_KXBD_FG_H

#include <stdint.h>

#ifndef ZVK_KXBD_API
#define ZVK_KXBD_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The block KXB_GETDEBUGPTR hands out: 2, 3, then the addresses of frame
   buffers 1, 2 and 3 (null while the store is not built). Owned by the
   library; hosts read it and never free anything through it. */
typedef struct TDebugBlock {
    int32_t  constant2;     /* always 2 once the store was built */
    int32_t  constant3;     /* always 3 once the store was built */
    uint8_t* frameBuffer1;  /* the live picture; hosts read and write raw pictures here */
    uint8_t* frameBuffer2;
    uint8_t* frameBuffer3;
} TDebugBlock;

/* ---- Store (FG_) -------------------------------------------------------- */

/* Builds the store (four buffers, three display bitmaps, colour tables) and
   starts the camera driver. 0 on success or when already built; 113 when
   memory for the store is missing (nothing is kept, a later call tries
   again). When the driver cannot start, the message box "Restart Windows"
   ("STOP") is shown and the process ends with a non-zero exit code. */
ZVK_KXBD_API int32_t FG_INIBS(void);

/* Takes the store down: live pictures off, the per-frame procedure
   deregistered, 100 ms pause, one last pass of the per-frame procedure,
   a wait until no live pass runs any more; then bitmaps and buffers are
   freed and the store can be built again. Always 0. */
ZVK_KXBD_API int32_t FG_DEINIBS(void);

/* ---- Host windows (FG_) ------------------------------------------------- */

/* Stores the host's window ids, scroll offsets and scale codes. Main scale
   codes -5..4 give display sizes 16384 .. 32 (512 for 0) and line widths
   1 (codes up to 0), 2, 4, 8, 16; overview codes -2..3 give 2048 .. 64.
   Another code keeps the size (and line width) the window had. */
ZVK_KXBD_API void FG_SETWNDHANDLES(int32_t mainWindow, int32_t scrollX, int32_t scrollY, int32_t mainScaleCode,
                                   int32_t debugWindow, int32_t overviewWindow, int32_t overviewScaleCode,
                                   int32_t spare1, int32_t spare2);
/* Writes back the nine stored values, same order; a null pointer is skipped. */
ZVK_KXBD_API void FG_GETWNDHANDLES(int32_t* mainWindow, int32_t* scrollX, int32_t* scrollY,
                                   int32_t* mainScaleCode, int32_t* debugWindow, int32_t* overviewWindow,
                                   int32_t* overviewScaleCode, int32_t* spare1, int32_t* spare2);

/* ---- Pixel access (FG_) ------------------------------------------------- */

/* Pixel (x, y) of the active calculation buffer; 0 outside -256..255. */
ZVK_KXBD_API uint8_t FG_GETBSPIX(int32_t x, int32_t y);
/* Writes the low byte of value at (x, y); ignored outside the picture. */
ZVK_KXBD_API void    FG_SETBSPIX(int32_t x, int32_t y, int32_t value);
/* Pixel (x, y) of frame buffer 4, whatever buffer is active; 0 outside. */
ZVK_KXBD_API uint8_t FG_GETZAPIX(int32_t x, int32_t y);
/* Writes the low byte of value into frame buffer 4; ignored outside. */
ZVK_KXBD_API void    FG_SETZAPIX(int32_t x, int32_t y, int32_t value);
/* Byte at linear address 0..262143 of the active calculation buffer;
   -1 gives 255, -2 gives 0, any other address outside gives 255. */
ZVK_KXBD_API uint8_t FG_GETBSPIXLIN(int32_t address);
/* Writes the low byte of value at a linear address; ignored outside 0..262143. */
ZVK_KXBD_API void    FG_SETBSPIXLIN(int32_t address, int32_t value);
/* Address of byte row * 512 + column of the active calculation buffer
   (uncentred, 0..511 each); null outside or while the store is not built. */
ZVK_KXBD_API uint8_t* FG_PTBSPIX(int32_t column, int32_t row);
/* row * 512 + column, limited to the int32 range. */
ZVK_KXBD_API int32_t FG_GETLINESTART(int32_t row, int32_t column);
/* Byte of the driver's transfer picture for (x, y); 0 while the driver
   hands out none (the usual case) and outside the picture. */
ZVK_KXBD_API uint8_t FG_GETUETRAPIX(int32_t x, int32_t y);

/* ---- Store (KXB_) ------------------------------------------------------- */

/* Address of the library's TDebugBlock (never null). */
ZVK_KXBD_API TDebugBlock* KXB_GETDEBUGPTR(void);
/* Selects the buffer (1..4) that pixel access and measurements use; other
   numbers are ignored. */
ZVK_KXBD_API void    KXB_SETACTIVECALCFRAMEBUFFER(int32_t number);
/* The active calculation buffer, 1..4 (1 at start). */
ZVK_KXBD_API int32_t KXB_GETACTIVECALCFRAMEBUFFER(void);

#ifdef __cplusplus
}
#endif

#endif /* ZVK_KXBD_FG_H */
