/* FGCamera: the FireWire camera class library as the driver reaches it
   through the wrapper ZVK_FW. Module calls (initialise, leave, node list) and
   one camera class with connect, parameters, capture and frames.

   Behind it stands the simulated camera (camera/fgsim.h configures it) or an
   IIDC camera reached through libdc1394 (camera/fgiidc.h); each FGInitModule
   chooses by the key "Backend" of [CAMERA] in "FGCamera.ini" or
   ZVK_CAMERA_BACKEND: simulated, iidc or auto (the default).
   Results are unsigned 32-bit status values; 0 is success. Every call checks
   its pointers and answers a null one with FGR_NULLPOINTER; nothing writes
   beyond the lengths it is given. */
#ifndef FGCAMERA_H
#define FGCAMERA_H

#include <stdint.h>

#if defined(FGCAMERA_BUILD)
#define FGCAMERA_API __attribute__((visibility("default")))
#else
#define FGCAMERA_API
#endif

/* ---- Results ------------------------------------------------------------ */
enum FgResult : uint32_t {
    FGR_OK = 0,
    FGR_NOTINITIALISED = 1, /* module not initialised */
    FGR_NOCAMERA = 2,       /* no node with that identifier on the bus */
    FGR_BUSY = 3,           /* node in use by another connection */
    FGR_NOTCONNECTED = 4,   /* camera call before Connect */
    FGR_BADPARAMETER = 5,   /* unknown parameter number */
    FGR_BADVALUE = 6,       /* value outside the parameter's range; not stored */
    FGR_NOTOPEN = 7,        /* capture not opened */
    FGR_NOTSTARTED = 8,     /* device not started and no frame queued */
    FGR_TIMEOUT = 9,        /* no frame within the time-out */
    FGR_NOTHELD = 10,       /* PutFrame with a frame not handed out */
    FGR_NULLPOINTER = 11,
    FGR_ALREADY = 12,       /* capture already open, device already started */
};

/* ---- Parameter numbers (CameraParameterId) ------------------------------ */
enum FgParameterId : uint16_t {
    FGPAR_IMAGEFORMAT = 0, FGPAR_ENUMIMAGEFORMAT = 1, FGPAR_BRIGHTNESS = 2, FGPAR_AUTOEXPOSURE = 3,
    FGPAR_SHARPNESS = 4, FGPAR_WHITEBALCB = 5, FGPAR_WHITEBALCR = 6, FGPAR_HUE = 7, FGPAR_SATURATION = 8,
    FGPAR_GAMMA = 9, FGPAR_SHUTTER = 10, FGPAR_GAIN = 11, FGPAR_IRIS = 12, FGPAR_FOCUS = 13,
    FGPAR_TEMPERATURE = 14, FGPAR_TRIGGER = 15, FGPAR_TRIGGERDLY = 16, FGPAR_WHITESHD = 17,
    FGPAR_FRAMERATE = 18, FGPAR_ZOOM = 19, FGPAR_PAN = 20, FGPAR_TILT = 21, FGPAR_OPTICALFILTER = 22,
    FGPAR_CAPTURESIZE = 23, FGPAR_CAPTUREQUALITY = 24, FGPAR_PHYSPEED = 25, FGPAR_XSIZE = 26,
    FGPAR_YSIZE = 27, FGPAR_XPOSITION = 28, FGPAR_YPOSITION = 29, FGPAR_PACKETSIZE = 30,
    FGPAR_DMAMODE = 31, FGPAR_BURSTCOUNT = 32, FGPAR_FRAMEBUFFERCOUNT = 33, FGPAR_USEIRMFORBW = 34,
    FGPAR_ADJUSTPARAMETERS = 35, FGPAR_STARTIMMEDIATELY = 36, FGPAR_FRAMEMEMORYSIZE = 37,
    FGPAR_COLORFORMAT = 38, FGPAR_IRMFREEBW = 39, FGPAR_DO_FASTTRIGGER = 40, FGPAR_DO_BUSTRIGGER = 41,
    FGPAR_LAST = 42, /* number of parameters; not a parameter */
};

/* Image format value: video mode in bits 16..23, colour format in bits 8..15,
   frame rate code in bits 0..7. 0x70000 is the scalable mode 7 with 8-bit grey. */
#define FG_IMAGEFORMAT(mode, colourFormat, rate) \
    ((uint32_t)(((mode) & 0xFF) << 16 | ((colourFormat) & 0xFF) << 8 | ((rate) & 0xFF)))

/* ---- Records ------------------------------------------------------------ */

/* A 64-bit node identifier as two 32-bit halves. */
typedef struct UINT32HL {
    uint32_t Low;
    uint32_t High;
} UINT32HL;

/* One entry of the node list: 12 bytes. Busy is non-zero while the node is
   connected (by anyone). */
typedef struct NodeListEntry {
    UINT32HL NodeId;
    uint8_t  Reserved[2];
    uint8_t  Busy;
    uint8_t  Fill;
} NodeListEntry;
static_assert(sizeof(NodeListEntry) == 12, "node-list entry is 12 bytes, busy byte at offset 10");

/* Optional settings of FGInitModule; none are used yet. */
typedef struct FGINIT {
    uint32_t Flags;
    uint32_t Reserved[3];
} FGINIT;

/* A delivered frame. pData is the pixel data, rows top first without gaps:
   width x height bytes for 8-bit grey, width x height x 4 (blue, green, red,
   0) on a colour camera. Length is the number of bytes at pData. The frame
   belongs to the camera's queue until it is handed back with PutFrame. */
typedef struct FGFRAME {
    uint32_t Id;      /* capture number (wraps) */
    uint32_t Flags;   /* FGF_ bits */
    uint32_t Length;  /* bytes at pData */
    uint8_t* pData;
    void*    Context; /* the queue slot; PutFrame checks it */
} FGFRAME;

#define FGF_DROPPEDBEFORE 0x1u /* frames were dropped since the previous delivered one */

/* Information on one parameter. */
typedef struct FGPINFO {
    uint32_t Value;
    uint32_t Min;
    uint32_t Max;
    uint32_t Flags; /* FGPF_ bits */
} FGPINFO;

#define FGPF_WRITABLE  0x1u
#define FGPF_SIMULATED 0x2u /* stored; changes the picture of the simulated camera */

/* ---- Module ------------------------------------------------------------- */
/* Initialises the module: chooses the camera (see above) and, at the first
   call, reads the simulated camera's configuration; settings may be null. */
FGCAMERA_API uint32_t FGInitModule(const FGINIT* settings);
/* Leaves the module; a connected camera is disconnected. */
FGCAMERA_API void FGExitModule(void);
/* Fills at most maxEntries entries and the count of entries filled. */
FGCAMERA_API uint32_t FGGetNodeList(NodeListEntry* list, uint32_t maxEntries, uint32_t* count);

/* ---- Camera ------------------------------------------------------------- */
class FGCAMERA_API CFGCamera {
public:
    CFGCamera();
    ~CFGCamera();
    CFGCamera(const CFGCamera&) = delete;
    CFGCamera& operator=(const CFGCamera&) = delete;

    uint32_t Connect(const UINT32HL* nodeId, void* context);
    uint32_t Disconnect();
    /* Model text, zero-terminated, cut to fit length - 1 characters. The second
       pointer is reserved (pass null). */
    uint32_t GetDeviceName(char* name, uint32_t length, char* reserved);
    uint32_t SetParameter(uint16_t id, uint32_t value);
    uint32_t GetParameter(uint16_t id, uint32_t* value);
    uint32_t GetParameterInfo(uint16_t id, FGPINFO* info);
    uint32_t OpenCapture();
    uint32_t CloseCapture();
    uint32_t StartDevice();
    uint32_t StopDevice();
    /* Oldest queued frame; waits up to timeoutMs for one. */
    uint32_t GetFrame(FGFRAME* frame, uint32_t timeoutMs);
    uint32_t PutFrame(FGFRAME* frame);
    /* Drops every queued frame that is not handed out. */
    uint32_t DiscardFrames();
    uint32_t ReadRegister(uint32_t address, uint32_t* value);
    uint32_t WriteRegister(uint32_t address, uint32_t value);
    void*    GetContext();

private:
    void* context_ = nullptr;
    bool  connected_ = false;
};

#endif /* FGCAMERA_H */
