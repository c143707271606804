#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""bindings_test.py SOURCE_DIR WORK_DIR - the C# and Python declarations
(bindings/) against lib/mxusbd.h itself: each declares exactly the header's
functions, argument and result types, and the 32-bit calling convention; both
compile, with their examples. C#: mcs compiles, pinvoke_dump.cs (run by mono)
lists what is declared. Python: morvox_usb.py is imported with a stand-in for
ctypes.WinDLL that records the DLL loaded and the types set on each function.
"""
import ctypes
import ctypes.wintypes
import importlib
import os
import re
import shutil
import subprocess
import sys
import types

SRC, WORK = sys.argv[1], sys.argv[2]
failures = []

C_TO_CLR = {"int": "System.Int32", "unsigned int": "System.UInt32", "void": "System.Void",
            "const unsigned char *": "System.Byte[]", "HWND": "System.IntPtr", "UINT": "System.UInt32"}
C_TO_CTYPES = {"int": ctypes.c_int, "unsigned int": ctypes.c_uint, "void": None, "const unsigned char *":
               ctypes.c_char_p, "HWND": ctypes.wintypes.HWND, "UINT": ctypes.wintypes.UINT}


def check(ok, what):
    if not ok:
        failures.append(what)
    return ok


def header_functions():
    """name -> (result, (argument types...)) of each exported declaration."""
    text = re.sub(r"/\*.*?\*/", "", open(os.path.join(SRC, "lib", "mxusbd.h")).read(), flags=re.S)
    functions = {}
    for decl in re.findall(r"^MXUSB_API\s+([^;]*);", text, flags=re.M):
        m = re.fullmatch(r"(.+?)\s*MXUSB_CALL\s+(USBMX_\w+)\s*\((.*)\)", " ".join(decl.split()))
        if not check(m, "declared without MXUSB_CALL, its calling convention: " + decl):
            continue
        args = [] if m[3] == "void" else [re.sub(r"\s*\w+$", "", a.strip()) for a in m[3].split(",")]
        functions[m[2]] = (m[1], tuple(args))
        for t in [m[1], *args]:
            check(t in C_TO_CLR, "%s: the type %r has no C# and ctypes twin here yet" % (m[2], t))
    check(len(functions) == 19, "the header declares %d functions, not 19" % len(functions))
    return functions


def run(*command):
    done = subprocess.run(command, capture_output=True, text=True)
    check(done.returncode == 0, "%s: %s%s" % (" ".join(command), done.stdout, done.stderr))
    return done.stdout


def check_csharp(header):
    if not check(shutil.which("mcs") and shutil.which("mono"), "no mcs or mono (bash scripts/setup.sh installs mono-mcs)"):
        return
    binding, library = os.path.join(SRC, "bindings", "MorvoxUsb.cs"), os.path.join(WORK, "MorvoxUsb.dll")
    for platform in ("x86", "x64", "anycpu"):
        run("mcs", "-warnaserror", "-target:library", "-platform:" + platform, "-out:" + library, binding)
    run("mcs", "-warnaserror", "-out:" + os.path.join(WORK, "speak.exe"), os.path.join(SRC, "examples", "speak.cs"), binding)
    dump = os.path.join(WORK, "pinvoke_dump.exe")
    run("mcs", "-out:" + dump, os.path.join(SRC, "tests", "bindings", "pinvoke_dump.cs"))
    lines = [line.split("|") for line in run("mono", dump, library).splitlines()]
    want_clr = {n: (C_TO_CLR.get(r), tuple(C_TO_CLR.get(a) for a in args)) for n, (r, args) in header.items()}
    for dll, conventions in (("mxusbd64.dll", ("Winapi", "StdCall", "Cdecl")), ("mxusbd.dll", ("Winapi", "StdCall"))):
        imports = [f for f in lines if f[0] == "import" and f[1] == dll]
        got = {f[2]: (f[4], tuple(filter(None, f[5].split(",")))) for f in imports}
        check(len(imports) == len(got) == 19, "MorvoxUsb.cs: %d imports from %s" % (len(imports), dll))
        check(got == want_clr, "MorvoxUsb.cs, %s: %s" % (dll, sorted(set(got.items()) ^ set(want_clr.items()))))
        for f in imports:
            check(f[3] in conventions, "MorvoxUsb.cs: %s from %s is %s" % (f[2], dll, f[3]))
    public = {f[1]: (f[2], tuple(filter(None, f[3].split(",")))) for f in lines if f[0] == "public"}
    check(public == want_clr, "MorvoxUsb.cs, public: %s" % sorted(set(public.items()) ^ set(want_clr.items())))
    loads = [f[1] for f in lines if f[0] == "loads"]
    check(loads and "mxusbd64.dll" in loads[0], "a 64-bit process loads %s, not mxusbd64.dll" % loads)


class StandInWinDLL(dict):
    loaded = []

    def __init__(self, name):
        super().__init__()
        StandInWinDLL.loaded.append(name)

    def __getattr__(self, name):
        return self.setdefault(name, types.SimpleNamespace(restype="unset", argtypes="unset"))


def check_python(header):
    for source in ("bindings/morvox_usb.py", "examples/speak.py"):  # byte-compiles (a SyntaxError fails)
        compile(open(os.path.join(SRC, source)).read(), source, "exec")
    os.environ.pop("MORVOX_USB_DLL", None)
    ctypes.WinDLL = StandInWinDLL
    sys.path.insert(0, os.path.join(SRC, "bindings"))
    module = importlib.import_module("morvox_usb")
    check(StandInWinDLL.loaded == ["mxusbd64.dll"], "a 64-bit Python loads %s" % StandInWinDLL.loaded)
    check(module.dll_name(32) == "mxusbd.dll", "a 32-bit Python loads %s" % module.dll_name(32))
    want = {n: (C_TO_CTYPES.get(r), tuple(C_TO_CTYPES.get(a) for a in args)) for n, (r, args) in header.items()}
    declared = module._dll
    got = {n: (f.restype, tuple(f.argtypes) if f.argtypes != "unset" else "unset") for n, f in declared.items()}
    check(got == want, "morvox_usb.py: %s" % sorted(set(map(str, got.items())) ^ set(map(str, want.items()))))
    for name in header:
        check(getattr(module, name, None) is declared.get(name), "morvox_usb.py: no module function %s" % name)


def main():
    os.makedirs(WORK, exist_ok=True)
    header = header_functions()
    check_csharp(header)
    check_python(header)
    for failure in failures:
        print("FAIL:", failure)
    print("bindings: %d failure(s), %d functions in the header" % (len(failures), len(header)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
