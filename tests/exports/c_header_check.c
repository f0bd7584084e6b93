/* The core library's public header must stay plain C: this file is compiled
   as C and calls a few exports through it. */
#include <stddef.h>

#include "ZVK_KXBd.h"

int zvk_c_header_check(void) {
    TConRecord con;
    TMessageHandlerProc pump = NULL;
    const TDebugBlock* block = KXB_GETDEBUGPTR();
    if (block == NULL) return -1;
    if (ZVK_INITYP_GETCON(&con) != 0) return -2;
    if (IO_SETMESSAGEHANDLER(pump) != 0) return -3;
    return FG_GETLINESTART(3, 5);
}
