/* ZVK_FGd: the camera driver. Connects and configures the camera from the
   settings file, forms each frame into a 512 x 512 eight-bit picture (rows
   bottom-up, like the core's frame buffers), runs the live thread that calls
   the core's per-frame procedure, sums and zooms pictures.

   The library starts at the first call of any export (allocation, camera
   module, mirror flags SYSTEM "SWAPH"/"SWAPV", camera start-up) and ends at
   process exit (live thread stopped and joined, camera stopped, pictures
   freed). Every export may be called from any thread; one driver mutex
   serialises the camera calls, and it is never held while the per-frame
   procedure runs. Pictures passed in are the caller's, 512 x 512 bytes;
   a null picture is answered with -1 (or nothing for the void exports). */
#ifndef ZVK_FGD_H
#define ZVK_FGD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZVK_FGD_API __attribute__((visibility("default")))

/* The per-frame procedure the live thread calls (the core's KXB_LIVE). */
typedef void (*TDisplayModuleProc)(void);

/* ---- Card (ZVK_FGCARD_) ------------------------------------------------- */

/* Camera start-up: reads "colcam"; connects and configures the first node
   unless the node list reports it busy (as our own connection does); reads
   "sleep". Always 0. */
ZVK_FGD_API int32_t ZVK_FGCARD_INITIALIZE(void);
/* Channel 0: camera gain from the gain table (value = gain index, limited to
   0..63), then the shutter SYSTEM "AVMShutter". Other channels: nothing. */
ZVK_FGD_API void    ZVK_FGCARD_INITISOURCE(int32_t value, int32_t channel);
/* Input look-up table: entry i := low byte of table[i], i = 0..255. count
   must be at least 255 (the last index); -1 for a null or shorter table. */
ZVK_FGD_API int32_t ZVK_FGCARD_SETINPUTLUT(const int32_t* table, int32_t count);
/* One normal read: waits SYSTEM "sleep" ms, sets the shutter, takes a frame
   (200 ms time-out) and forms it. 0 formed; -1 no camera, no frame, or a
   frame whose size does not fit the camera model (destination unchanged). */
ZVK_FGD_API int32_t ZVK_FGCARD_READPICT(uint8_t* destination, int32_t onlyFullPicture);
/* Writes 0, the address of the 512 x 512 x 4 colour picture (blue, green,
   red, 0), 0x40000, 0, 0; null pointers are skipped. The picture belongs to
   the driver. */
ZVK_FGD_API void    ZVK_FGCARD_GETPARAMETER(intptr_t* p1, intptr_t* colourPicture, intptr_t* pictureSize,
                                            intptr_t* p4, intptr_t* p5);
/* Writes the identification text "DLL: FG_FireWire WDM Version 2.4.1 " and
   the camera model, at most 1000 characters and the terminator (a buffer of
   1001 characters suffices). */
ZVK_FGD_API void    ZVK_FGCARD_WHOAREYOU(char* buffer);

/* ---- Frame grabber (ZVK_FG_) -------------------------------------------- */

/* Camera start-up, then the live thread, made suspended and only once in the
   life of the library (priority SYSTEM "PRIORITY" 0..6, default 2). 0
   started, 2 driver not active, -1 after an exception. */
ZVK_FGD_API int32_t ZVK_FG_INITIALIZE(int32_t unused);
/* GrabberParams: 0, address of the 512 x 512 x 4 colour picture, 0x40000, 0, 0.
   The values that carry addresses are pointer-sized. */
ZVK_FGD_API void    ZVK_FG_GETPARAMS(intptr_t* p1, intptr_t* colourPicture, intptr_t* pictureSize,
                                     intptr_t* transferPicture, intptr_t* p5);
/* The live thread's per-frame procedure. Null returns only when no call of
   the previous procedure is running (unless called from inside it). Nothing
   before ZVK_FG_INITIALIZE. */
ZVK_FGD_API void    ZVK_FG_SETDISPLAYMODULE(TDisplayModuleProc proc);
/* Live on (low byte of on non-zero: camera start-up, thread resumed) or off
   (the running frame finishes, at most one more call). Returns the previous
   live flag; 0 before ZVK_FG_INITIALIZE. */
ZVK_FGD_API uint8_t ZVK_FG_LIVEONOF(int32_t on);
ZVK_FGD_API uint8_t ZVK_FG_ISLIVE(void);
/* The summation flag (low byte stored); it only answers ZVK_FG_ISSUMMPICT. 0. */
ZVK_FGD_API int32_t ZVK_FG_SUMMPICTONOFF(int32_t on);
ZVK_FGD_API uint8_t ZVK_FG_ISSUMMPICT(void);
/* As ZVK_FGCARD_INITISOURCE. */
ZVK_FGD_API void    ZVK_FG_INITISOURCE(int32_t value, int32_t channel);
/* As ZVK_FGCARD_SETINPUTLUT with the last index (255). 0, or -1. */
ZVK_FGD_API int32_t ZVK_FG_ADCLUTINI(const int32_t* table, int32_t lastIndex);
/* One picture into destination, row r from source row 2r; the colour
   picture is refreshed. Returns the dark-pixel count (SYSTEM "ECKE",
   "KD11"). A frame that does not come repeats the previous picture. */
ZVK_FGD_API int32_t ZVK_FG_READPICT(uint8_t* destination, int32_t onlyFullPicture);
/* A fresh picture folded into the running minimum of summationPicture
   (values below threshold); the dark-pixel count of summationPicture. */
ZVK_FGD_API int32_t ZVK_FG_SUMMPICT(uint8_t* summationPicture, int32_t threshold);
/* The full picture into fullPicture and 512 / zoom pixels around (cx, cy)
   (centred picture coordinates) enlarged into zoomedPicture; zoom limited
   to 2..128 and taken down to a power of two, the region kept inside the
   frame. On a colour camera the colour picture is zoomed too. Returns the
   dark-pixel count of the full picture. */
ZVK_FGD_API int32_t ZVK_FG_ZOOMPICT(uint8_t* zoomedPicture, int32_t onlyFullPicture, int32_t zoom, int32_t cx,
                                    int32_t cy, uint8_t* fullPicture);
/* As ZVK_FGCARD_WHOAREYOU; "" while the driver is not active. */
ZVK_FGD_API void    ZVK_FG_WHOAREYOU(char* buffer);

#ifdef __cplusplus
}
#endif

#endif /* ZVK_FGD_H */
