# SPDX-License-Identifier: MIT
"""speak.py - speaks one line on the Morvox USB synthesizer and prints the
index byte that the unit reports when it has spoken it.

    python speak.py [text...]       (default "Hello from Python.")

Run it from the SDK's examples folder: it imports ..\\bindings\\morvox_usb.py,
which finds the DLL of Python's bitness in ..\\bin. Exits 0 once the index
byte came, 1 without the unit, 3 when none came within 10 seconds.
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bindings"))
import morvox_usb as mx  # noqa: E402


def main(argv):
    text = " ".join(argv[1:]) or "Hello from Python."
    if not mx.USBMX_OpenSynth():
        print("speak.py: no unit: is the mxusb driver loaded and the unit plugged in?", file=sys.stderr)
        return 1
    mx.USBMX_ResumeIndexes(1)  # only index bytes that come after this text
    for b in text.encode("ascii", "ignore"):  # the unit speaks the bytes 32 to 126
        mx.USBMX_WriteByte(b)
    mx.USBMX_WriteByte(mx.END_OF_TEXT)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        b = mx.USBMX_ReadByte()
        if b >= 0:
            print("index byte 0x%02X" % b)
            mx.USBMX_CloseSynth()
            return 0
        time.sleep(0.02)
    print("speak.py: no index byte within 10 s", file=sys.stderr)
    mx.USBMX_CloseSynth()
    return 3


if __name__ == "__main__":
    sys.exit(main(sys.argv))
