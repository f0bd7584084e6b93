/* ZVK_FGd: the camera driver. Connects and configures the camera from the
   settings file, forms each frame into a 512 x 512 eight-bit picture (rows
   bottom-up, like the core's frame buffers), runs the live thread that calls
   the core's per-frame procedure, sums and zooms pictures.

   Every export may be called from any thread; one driver mutex serialises
   the camera calls, and it is never held while the per-frame procedure runs. */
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
ZVK_FGD_API int32_t ZVK_FGCARD_INITIALIZE(void);
ZVK_FGD_API void    ZVK_FGCARD_INITISOURCE(int32_t value, int32_t channel);
ZVK_FGD_API int32_t ZVK_FGCARD_SETINPUTLUT(const int32_t* table, int32_t count);
ZVK_FGD_API int32_t ZVK_FGCARD_READPICT(uint8_t* destination, int32_t onlyFullPicture);
ZVK_FGD_API void    ZVK_FGCARD_GETPARAMETER(intptr_t* p1, intptr_t* colourPicture, intptr_t* pictureSize,
                                            intptr_t* p4, intptr_t* p5);
/* Writes the identification text, at most 1000 characters and the terminator. */
ZVK_FGD_API void    ZVK_FGCARD_WHOAREYOU(char* buffer);

/* ---- Frame grabber (ZVK_FG_) -------------------------------------------- */
ZVK_FGD_API int32_t ZVK_FG_INITIALIZE(int32_t unused);
/* GrabberParams: 0, address of the 512 x 512 x 4 colour picture, 0x40000, 0, 0.
   The values that carry addresses are pointer-sized. */
ZVK_FGD_API void    ZVK_FG_GETPARAMS(intptr_t* p1, intptr_t* colourPicture, intptr_t* pictureSize,
                                     intptr_t* transferPicture, intptr_t* p5);
ZVK_FGD_API void    ZVK_FG_SETDISPLAYMODULE(TDisplayModuleProc proc);
ZVK_FGD_API uint8_t ZVK_FG_LIVEONOF(int32_t on);
ZVK_FGD_API uint8_t ZVK_FG_ISLIVE(void);
ZVK_FGD_API int32_t ZVK_FG_SUMMPICTONOFF(int32_t on);
ZVK_FGD_API uint8_t ZVK_FG_ISSUMMPICT(void);
ZVK_FGD_API void    ZVK_FG_INITISOURCE(int32_t value, int32_t channel);
ZVK_FGD_API int32_t ZVK_FG_ADCLUTINI(const int32_t* table, int32_t lastIndex);
ZVK_FGD_API int32_t ZVK_FG_READPICT(uint8_t* destination, int32_t onlyFullPicture);
ZVK_FGD_API int32_t ZVK_FG_SUMMPICT(uint8_t* summationPicture, int32_t threshold);
ZVK_FGD_API int32_t ZVK_FG_ZOOMPICT(uint8_t* zoomedPicture, int32_t onlyFullPicture, int32_t zoom, int32_t cx,
                                    int32_t cy, uint8_t* fullPicture);
ZVK_FGD_API void    ZVK_FG_WHOAREYOU(char* buffer);

#ifdef __cplusplus
}
#endif

#endif /* ZVK_FGD_H */
