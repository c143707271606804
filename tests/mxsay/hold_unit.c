/* SPDX-License-Identifier: MIT */
/*
 * hold_unit.c - puts the simulated unit where it speaks nothing and reports
 * no index byte: in boot strap mode (a reset, then 'a') and taking a boot
 * file (out-of-band 10), every byte goes to the boot image until an 11, so a
 * program's wait for an index byte can only run out. The unit's ':' reply to
 * the 'a' stays waiting: a byte from before that mxsay must not take for its
 * text's index byte. MXSIM_IOCTL_RESET ends it all.
 */
#include "mxusbd.h"

int main(void)
{
    USBMX_RawWriteByteImmediate(7);
    if (!USBMX_RawWriteByte('a'))
        return 1;
    USBMX_RawWriteByteImmediate(10);
    return !USBMX_CheckWdmStatus();
}
