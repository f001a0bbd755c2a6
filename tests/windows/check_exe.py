#!/usr/bin/env python3
"""Checks the built Windows app and plug-in the way Windows will see them: PE32+ images for
x86-64 that import only Windows' own DLLs, with the version resource Olva ships. The app is
in the GUI subsystem and has Olva's manifest; the VST3 plug-in is a DLL that exports the
entry points every VST3 host calls.

    check_exe.py olva.exe
    check_exe.py --plugin olva.vst3/Contents/x86_64-win/olva.vst3

The version it expects is the build's: OLVA_FACTS names the Windows build's olva-facts.env.
"""

import struct
import subprocess
import sys
import tempfile
import os
import re

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from olva_facts import facts  # noqa: E402

# DLLs that every Windows installation has; anything else would have to ship beside the exe.
SYSTEM_DLLS = {
    "advapi32.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "d2d1.dll", "d3d11.dll", "dwmapi.dll",
    "dwrite.dll", "dxgi.dll", "gdi32.dll", "imm32.dll", "iphlpapi.dll", "kernel32.dll", "msvcrt.dll",
    "netapi32.dll", "ole32.dll", "oleaut32.dll", "opengl32.dll", "rpcrt4.dll", "setupapi.dll", "shell32.dll",
    "shlwapi.dll", "user32.dll", "uxtheme.dll", "version.dll", "winhttp.dll", "wininet.dll", "winmm.dll",
    "ws2_32.dll", "wsock32.dll", "dsound.dll", "avrt.dll", "mfplat.dll", "mf.dll", "mfreadwrite.dll",
    "winspool.drv", "bcrypt.dll", "userenv.dll", "secur32.dll", "hid.dll", "cfgmgr32.dll", "propsys.dll",
}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def parse_version_block(data, offset=0):
    """One node of a VS_VERSIONINFO tree: (key, value, children, end)."""
    length, value_length, kind = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    position = offset + 6
    key_end = position
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[position:key_end].decode("utf-16-le")
    position = (key_end + 2 + 3) & ~3
    if kind == 1:
        value = data[position:position + 2 * value_length].decode("utf-16-le").rstrip("\0")
        position += 2 * value_length
    else:
        value = data[position:position + value_length]
        position += value_length
    position = (position + 3) & ~3
    children = []
    while position < end:
        child = parse_version_block(data, position)
        children.append(child)
        position = (child[3] + 3) & ~3
    return key, value, children, end


def strings_of(node, found):
    key, value, children, _ = node
    if isinstance(value, str) and not children:
        found[key] = value
    for child in children:
        strings_of(child, found)
    return found


def resource(exe, kind):
    with tempfile.TemporaryDirectory() as work:
        subprocess.run(["wrestool", "-x", "--raw", "-t", str(kind), "-o", work, exe], check=True)
        files = sorted(os.listdir(work))
        check(len(files) == 1, f"expected one resource of type {kind}, found {len(files)}")
        return open(os.path.join(work, files[0]), "rb").read() if files else b""


# What a VST3 host calls in the plug-in's DLL: the factory, and on Windows the module's entry and exit.
VST3_EXPORTS = {"GetPluginFactory", "InitDll", "ExitDll"}


def main(exe, plugin):
    headers = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", exe], capture_output=True, text=True, check=True).stdout
    check("file format pei-x86-64" in headers, "not a PE image for x86-64")
    check(re.search(r"^Magic\s+020b\s+\(PE32\+\)", headers, re.M), "not PE32+")
    characteristics = int(re.search(r"^Characteristics\s+0x([0-9a-f]+)", headers, re.M).group(1), 16)
    check(bool(characteristics & 0x2000) == plugin, "a DLL" if not plugin else "not a DLL")
    if not plugin:
        check(re.search(r"^Subsystem\s+00000002\s+\(Windows GUI\)", headers, re.M), "not the GUI subsystem")

    exported = set()
    if plugin:
        table = headers[headers.find("[Ordinal/Name Pointer] Table"):]
        exported = set(re.findall(r"^\s*\[\s*\d+\]\s+(\S+)$", table, re.M))
        check(VST3_EXPORTS <= exported, f"does not export {sorted(VST3_EXPORTS - exported)}")

    imports = sorted({name.lower() for name in re.findall(r"DLL Name: (\S+)", headers)})
    check(imports, "imports no DLL at all")
    foreign = [name for name in imports if name not in SYSTEM_DLLS and not name.startswith("api-ms-win-")]
    check(not foreign, f"imports DLLs that are not part of Windows: {foreign}")

    version = parse_version_block(resource(exe, 16))
    check(version[0] == "VS_VERSION_INFO", "no VS_VERSION_INFO")
    fixed = struct.unpack_from("<13I", version[1])
    check(fixed[0] == 0xFEEF04BD, "no fixed file info")
    release = facts()["OLVA_VERSION"]
    major, minor, patch = (int(part) for part in release.split("."))
    numeric = (major << 16 | minor, patch << 16)
    check((fixed[2], fixed[3]) == numeric, f"numeric file version is not {release}.0")
    check((fixed[4], fixed[5]) == numeric, f"numeric product version is not {release}.0")

    strings = strings_of(version, {})
    for key, expected in {"FileDescription": "olva", "ProductName": "olva", "FileVersion": release,
                          "ProductVersion": release}.items():
        check(strings.get(key) == expected, f"{key} is {strings.get(key)!r}, not {expected!r}")
    check(strings.get("CompanyName"), "no CompanyName")

    if not plugin:
        manifest = resource(exe, 24).decode("utf-8", "replace")
        check(re.search(r'requestedExecutionLevel\s+level="asInvoker"\s+uiAccess="false"', manifest),
              "the manifest does not request asInvoker without UI access")
        check(re.search(r'name="Microsoft.Windows.Common-Controls"\s+version="6.0.0.0"', manifest),
              "the manifest does not depend on Common-Controls 6.0.0.0")

    icons = subprocess.run(["wrestool", "-l", "-t", "14", exe], capture_output=True, text=True).stdout.strip()
    check(not icons, "the exe carries an icon")

    if failures:
        for failure in failures:
            print(f"check_exe: {failure}", file=sys.stderr)
        return 1

    kind = f"DLL exporting {', '.join(sorted(VST3_EXPORTS))}" if plugin else "GUI"
    print(f"check_exe: {exe}: PE32+ x86-64 {kind}, imports {', '.join(imports)}; "
          f"version {strings['FileVersion']} ({strings['CompanyName']})" + ("" if plugin else "; manifest asInvoker, Common-Controls 6"))
    return 0


if __name__ == "__main__":
    arguments = sys.argv[1:]
    is_plugin = arguments[:1] == ["--plugin"]
    if is_plugin:
        arguments = arguments[1:]
    if len(arguments) != 1:
        sys.exit("usage: check_exe.py olva.exe | check_exe.py --plugin olva.vst3/Contents/x86_64-win/olva.vst3")
    sys.exit(main(arguments[0], is_plugin))
