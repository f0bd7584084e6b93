/* SEG_: chain-code segmentation of dark objects. Included by ZVK_KXBd.h
   (hosts include that one).

   SEG_FILLHSP binarises the active calculation buffer into the library's
   help memory (dark below 128); SEG_SEARCHOBJECTS finds the first dark
   object in a rectangle, follows its boundary as a Freeman chain code and
   hands the chain to the caller in a ChainCodeBlock; SEG_BERRADI fits a
   circle to the chain, SEG_MAXDIST finds the chain point farthest from a
   given point, SEG_FREEKC frees the block.

   Chain codes (y upwards): 0 east, 1 north-east, 2 north, 3 north-west,
   4 west, 5 south-west, 6 south, 7 south-east. A point's code is the step
   that reached it; point 0 carries the code the follower turned to after
   its first step.

   Traced pixels stay marked in the help memory: a second search without a
   new SEG_FILLHSP does not find them again. Every call appends a trace line
   to "seglog.txt" in the data directory, whatever the debug level; with
   SYSTEM "KD11" above 0 the start point and the farthest points are marked
   on the main window (GR_DRAWDEBUGCIRCLE).

   Every export may be called from any thread: the help memory, the fit list
   and the blocks are guarded by the library lock. */
#ifndef ZVK_KXBD_SEG_H
#define ZVK_KXBD_SEG_H

#include <stdint.h>

#ifndef ZVK_KXBD_API
#define ZVK_KXBD_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One chain point: centred picture coordinates and the chain code that
   reached it (12 bytes, little-endian). */
typedef struct {
    int32_t x, y;
    uint8_t code;
    uint8_t unused[3];
} ChainCodePoint;

/* The chain block, 245776 bytes: the count of chain points, 122880 bytes
   never written, then points 0..10240. Made by SEG_SEARCHOBJECTS, owned by
   the caller until SEG_FREEKC. */
#define SEG_CHAIN_CAPACITY 10241
typedef struct {
    int32_t count;
    uint8_t reserved[122880];
    ChainCodePoint points[SEG_CHAIN_CAPACITY];
} ChainCodeBlock;

/* ---- Help memory (SEG_) --------------------------------------------------- */

/* Binarises the active calculation buffer into the help memory: a grey
   value below 128 is dark and counted, 128 or more bright. flag != 0 reads
   the raw pixels, flag 0 the shading-corrected values (as
   LED_STREUKORRKOORD gives them). Works on a copy of the buffer taken at
   the start. Returns the number of dark pixels, 0..262144. */
ZVK_KXBD_API int32_t SEG_FILLHSP(int32_t flag);

/* ---- Chains (SEG_) -------------------------------------------------------- */

/* Searches the rectangle (x1, y1)-(x2, y2) (centred, any corner order) row
   by row from the top for the first left edge of a dark object at least
   two pixels wide, and follows its boundary counter-clockwise. Objects whose
   chain has at most 150 points are skipped (their outline stays marked);
   after 100 objects the last one traced is taken.
   A new block goes to *block and *handle before the search (a null block
   or handle pointer: -1, nothing made); it belongs to the caller from then
   on, also when the result is -1.
   0: an object was taken (a large one, or the hundredth traced); the signed
   area of its chain (pixels, positive for the counter-clockwise chain),
   length (even codes 1, odd codes sqrt(2)) and form factor
   12.566 * area / length^2 are written (null pointers are not written). -1: no object (outputs not written), a rectangle beyond
   -354..354 on either axis (outputs not written), or a chain longer than
   10240 points (outputs written). -3: no memory for the block (or 256
   blocks not yet freed); *block and *handle are not written. */
ZVK_KXBD_API int32_t SEG_SEARCHOBJECTS(int32_t x1, int32_t y1, int32_t x2, int32_t y2, ChainCodeBlock** block,
                                       intptr_t* handle, float* area, float* length, float* formFactor);

/* Circle fit (MOV_BERRADIR, debug level SYSTEM "KD11") over the block's
   chain: the first count - 1 points (1998 when the chain has more than 2000
   points). 0 with radius, centre and the largest deviation of the fit; -1
   with all four 0 when the fit fails, or *block is null or not a block
   SEG_SEARCHOBJECTS handed out and SEG_FREEKC has not freed. Null out
   pointers are not written. */
ZVK_KXBD_API int32_t SEG_BERRADI(ChainCodeBlock* const* block, float* radius, float* centreX, float* centreY,
                                 float* largestDeviation);

/* The chain point farthest from (Round(x), Round(y)), distances rounded to
   whole pixels (MAT_PKTDIST); the first of equally far points wins. The
   outputs start at 0 and keep 0 for an empty chain. 0; -1 with zero outputs
   when x or y is not finite or *block is not a live block of this library. */
ZVK_KXBD_API int32_t SEG_MAXDIST(ChainCodeBlock* const* block, float x, float y, float* outX, float* outY,
                                 float* distance);

/* Frees the block whose handle *handle holds. The first argument is not
   read. A null pointer, an unknown handle or one already freed does
   nothing. */
ZVK_KXBD_API void SEG_FREEKC(ChainCodeBlock* const* block, const intptr_t* handle);

#ifdef __cplusplus
}
#endif

#endif /* ZVK_KXBD_SEG_H */
