/* SPDX-License-Identifier: MIT */
/* hold_unit.c - keeps the simulated unit silent: in boot strap mode (a reset,
 * then 'a') taking a boot file (out-of-band 10), every byte goes to the boot
 * image, so no text is spoken and no index byte comes; the 'a' leaves its ':'
 * reply waiting, a byte from before that mxsay must not count. A reset of the
 * driver host ends it. */
#include "mxusbd.h"

int main(void)
{
    USBMX_RawWriteByteImmediate(7);
    int ok = USBMX_RawWriteByte('a');
    USBMX_RawWriteByteImmediate(10);
    return !(ok && USBMX_CheckWdmStatus());
}
