# SPDX-License-Identifier: MIT
"""morvox_usb - the Morvox USB speech synthesizer access library for Python
(ctypes, Windows, Python 3).

    import morvox_usb as mx
    if not mx.USBMX_OpenSynth():
        raise SystemExit("no unit: is the mxusb driver loaded and the unit plugged in?")
    for b in b"Hello from Python.":
        mx.USBMX_WriteByte(b)
    mx.USBMX_WriteByte(mx.END_OF_TEXT)

The module loads mxusbd64.dll in a 64-bit Python and mxusbd.dll in a 32-bit
one, through ctypes.WinDLL (the 32-bit functions are __stdcall), from the
first of: the path in the environment variable MORVOX_USB_DLL; this file's
folder; the SDK's bin\\x64 or bin\\x86 beside this file's folder (so it works
from the SDK as unpacked); the system's DLL search. Loading fails with
OSError when none has it.

The functions keep the names, arguments and results of mxusbd.h, which says
what each does (docs\\guide.md says how they fit together). Each carries the
header's argument types and result type: int is c_int, unsigned int c_uint,
HWND wintypes.HWND (an int handle), UINT wintypes.UINT, and const unsigned
char * is c_char_p (pass bytes).
"""
import ctypes
import os
from ctypes import c_char_p, c_int, c_uint
from ctypes.wintypes import HWND, UINT

END_OF_TEXT = 0x0B
"""Closes a text: the unit then speaks it and reports an index byte."""

LANGUAGES = ("U.S English", "British English", "Castillian Spanish",
             "Latin American Spanish", "French", "German")
"""The languages of USBMX_SelectLanguage, by number."""

# The 19 functions of mxusbd.h: name -> (result type, argument types).
FUNCTIONS = {
    "USBMX_OpenSynth": (c_int, ()),
    "USBMX_CloseSynth": (None, ()),
    "USBMX_CheckWdmStatus": (c_int, ()),
    "USBMX_GetFirmwareVersion": (c_int, ()),
    "USBMX_ReadyCheck": (c_uint, ()),
    "USBMX_WriteByte": (c_int, (c_int,)),
    "USBMX_WriteString": (c_int, (c_char_p, c_int)),
    "USBMX_RawWriteByte": (c_int, (c_int,)),
    "USBMX_RawWriteByteImmediate": (None, (c_int,)),
    "USBMX_ShutUp": (c_int, ()),
    "USBMX_PauseSpeech": (c_int, ()),
    "USBMX_ResumeSpeech": (c_int, ()),
    "USBMX_SelectLanguage": (None, (c_int,)),
    "USBMX_ReadByte": (c_int, ()),
    "USBMX_DisableReadByte": (None, ()),
    "USBMX_ForceIndexRead": (c_int, ()),
    "USBMX_HaltIndexes": (None, (c_int,)),
    "USBMX_ResumeIndexes": (None, (c_int,)),
    "USBMX_RegisterWindowIndexes": (c_int, (HWND, UINT)),
}

BITS = 8 * ctypes.sizeof(ctypes.c_void_p)


def dll_name(bits=BITS):
    """The library of a process of this bitness."""
    return "mxusbd64.dll" if bits == 64 else "mxusbd.dll"


def _candidates():
    here = os.path.dirname(os.path.abspath(__file__))
    name = dll_name()
    arch = "x64" if BITS == 64 else "x86"
    found = [os.environ["MORVOX_USB_DLL"]] if os.environ.get("MORVOX_USB_DLL") else []
    found += [os.path.join(here, name), os.path.join(os.path.dirname(here), "bin", arch, name)]
    return [p for p in found if os.path.isfile(p)] + [name]


def load(path=None):
    """Loads the library (path, or the search above) and declares its 19
    functions; returns the ctypes.WinDLL."""
    tried = []
    for candidate in [path] if path else _candidates():
        try:
            dll = ctypes.WinDLL(candidate)
        except OSError as error:
            tried.append("%s (%s)" % (candidate, error))
            continue
        for name, (restype, argtypes) in FUNCTIONS.items():
            function = getattr(dll, name)
            function.restype = restype
            function.argtypes = argtypes
        return dll
    raise OSError("cannot load the Morvox USB library: " + "; ".join(tried))


_dll = load()
USBMX_OpenSynth = _dll.USBMX_OpenSynth
USBMX_CloseSynth = _dll.USBMX_CloseSynth
USBMX_CheckWdmStatus = _dll.USBMX_CheckWdmStatus
USBMX_GetFirmwareVersion = _dll.USBMX_GetFirmwareVersion
USBMX_ReadyCheck = _dll.USBMX_ReadyCheck
USBMX_WriteByte = _dll.USBMX_WriteByte
USBMX_WriteString = _dll.USBMX_WriteString
USBMX_RawWriteByte = _dll.USBMX_RawWriteByte
USBMX_RawWriteByteImmediate = _dll.USBMX_RawWriteByteImmediate
USBMX_ShutUp = _dll.USBMX_ShutUp
USBMX_PauseSpeech = _dll.USBMX_PauseSpeech
USBMX_ResumeSpeech = _dll.USBMX_ResumeSpeech
USBMX_SelectLanguage = _dll.USBMX_SelectLanguage
USBMX_ReadByte = _dll.USBMX_ReadByte
USBMX_DisableReadByte = _dll.USBMX_DisableReadByte
USBMX_ForceIndexRead = _dll.USBMX_ForceIndexRead
USBMX_HaltIndexes = _dll.USBMX_HaltIndexes
USBMX_ResumeIndexes = _dll.USBMX_ResumeIndexes
USBMX_RegisterWindowIndexes = _dll.USBMX_RegisterWindowIndexes
