#!/usr/bin/python3
"""Resampler benchmark: libqelptv.so against Pillow and libvips, single-threaded.

Builds nothing: it runs the already built bench/bin/resample_bench of a build
folder, and Pillow and libvips in this process, on the same generated RGBA
pictures, and prints megapixels of source per second for every method and
size with the ratios.

    bench/resample/run.py [--build build] [--seconds 1.0] [--work bench/out/resample]
                          [--before path/to/older/resample_bench] [--opaque]
                          [--cases 5120x2880,1920x1200] [--methods lanczos,cubic,nearest]
                          [--rounds 3]

Columns: "qelptv" is ResizeBitmap32 (every byte filtered alike), "alpha" is
ResizeBitmap32Ex weighted by alpha, the program's call (compare it with
Pillow RGBA, which premultiplies too); "before" is the same plain call of an
older build given with --before (its folder must hold its libqelptv.so).
With --opaque the pictures have alpha 255 throughout: "alpha" against
"qelptv" then shows what the alpha check costs an opaque picture.

libvips runs through its C library (ctypes) with one worker thread and its
operation cache off, from a picture in memory; when that is not possible it
falls back to the `vips` command on an uncompressed .v file (the time then
includes starting the command and reading the file).
"""
import argparse
import ctypes
import ctypes.util
import os
import subprocess
import sys
import time

os.environ["VIPS_CONCURRENCY"] = "1"  # read by libvips when it starts

from PIL import Image  # noqa: E402

CASES = [  # (name, source size, output size)
    ("5120x2880 -> 1920x1080", (5120, 2880), (1920, 1080)),
    ("2560x1600 -> 1920x1200", (2560, 1600), (1920, 1200)),
    ("6000x4000 -> 1920x1280", (6000, 4000), (1920, 1280)),
    ("6000x4000 -> 320x213", (6000, 4000), (320, 213)),
    ("2560x1600 -> 5120x3200", (2560, 1600), (5120, 3200)),
]

# (name, our code, Pillow filter, libvips kernel: 0 nearest 1 linear 2 cubic 5 lanczos3)
METHODS = [
    ("nearest", 1, Image.NEAREST, 0),
    ("linear", 2, Image.BILINEAR, 1),
    ("cubic", 4, Image.BICUBIC, 2),
    ("super/box", 8, Image.BOX, None),
    ("lanczos", 16, Image.LANCZOS, 5),
]


def timed(fn, budget):
    fn()  # warm-up, not timed
    times, total = [], 0.0
    while len(times) < 3 or (total < budget and len(times) < 200):
        t0 = time.perf_counter()
        fn()
        dt = time.perf_counter() - t0
        times.append(dt)
        total += dt
    return min(times)


class Vips:
    """libvips through its C API."""

    def __init__(self):
        self.lib = ctypes.CDLL(ctypes.util.find_library("vips") or "libvips.so.42")
        self.glib = ctypes.CDLL(ctypes.util.find_library("glib-2.0") or "libglib-2.0.so.0")
        self.gobj = ctypes.CDLL(ctypes.util.find_library("gobject-2.0") or "libgobject-2.0.so.0")
        lib = self.lib
        lib.vips_init.argtypes = [ctypes.c_char_p]
        if lib.vips_init(b"resample-bench") != 0:
            raise RuntimeError("vips_init failed")
        lib.vips_concurrency_set(1)
        lib.vips_cache_set_max(0)
        lib.vips_version_string.restype = ctypes.c_char_p
        self.version = lib.vips_version_string().decode()
        lib.vips_image_new_from_memory.restype = ctypes.c_void_p
        lib.vips_image_new_from_memory.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int,
                                                   ctypes.c_int, ctypes.c_int, ctypes.c_int]
        lib.vips_image_write_to_memory.restype = ctypes.c_void_p
        lib.vips_image_write_to_memory.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_size_t)]
        self.glib.g_free.argtypes = [ctypes.c_void_p]
        self.gobj.g_object_unref.argtypes = [ctypes.c_void_p]
        self.images = {}

    def image(self, key, data, w, h):
        if key not in self.images:
            buf = ctypes.create_string_buffer(data, len(data))
            im = self.lib.vips_image_new_from_memory(buf, len(data), w, h, 4, 0)
            if not im:
                raise RuntimeError("vips_image_new_from_memory failed")
            self.images[key] = (buf, im)
        return self.images[key][1]

    def _run(self, build):
        out = ctypes.c_void_p()
        if build(ctypes.byref(out)) != 0:
            raise RuntimeError("vips operation failed")
        size = ctypes.c_size_t()
        mem = self.lib.vips_image_write_to_memory(out, ctypes.byref(size))
        self.gobj.g_object_unref(out)
        if not mem:
            raise RuntimeError("vips write failed")
        self.glib.g_free(mem)

    def reduce(self, im, hs, vs, kernel):
        self._run(lambda out: self.lib.vips_reduce(ctypes.c_void_p(im), out, ctypes.c_double(hs),
                                                   ctypes.c_double(vs), b"kernel", ctypes.c_int(kernel),
                                                   None))

    def shrink(self, im, hs, vs):
        self._run(lambda out: self.lib.vips_shrink(ctypes.c_void_p(im), out, ctypes.c_double(hs),
                                                   ctypes.c_double(vs), None))

    def resize(self, im, scale, vscale, kernel):
        self._run(lambda out: self.lib.vips_resize(ctypes.c_void_p(im), out, ctypes.c_double(scale),
                                                   b"vscale", ctypes.c_double(vscale), b"kernel",
                                                   ctypes.c_int(kernel), None))


class VipsCommand:
    """The `vips` command on uncompressed .v files: the fallback."""

    KERNELS = {0: "nearest", 1: "linear", 2: "cubic", 5: "lanczos3"}

    def __init__(self, work):
        self.work = work
        self.version = subprocess.run(["vips", "--version"], capture_output=True, text=True).stdout.strip()
        self.env = dict(os.environ, VIPS_CONCURRENCY="1")
        self.images = {}

    def image(self, key, data, w, h):
        if key not in self.images:
            raw = os.path.join(self.work, key + ".raw")
            v = os.path.join(self.work, key + ".v")
            if not os.path.exists(v):
                subprocess.run(["vips", "rawload", raw, v, str(w), str(h), "4"], check=True, env=self.env)
            self.images[key] = v
        return self.images[key]

    def _cmd(self, args):
        subprocess.run(["vips"] + args, check=True, env=self.env, stdout=subprocess.DEVNULL)

    def reduce(self, v, hs, vs, kernel):
        self._cmd(["reduce", v, os.path.join(self.work, "out.v"), repr(hs), repr(vs),
                   "--kernel", self.KERNELS[kernel]])

    def shrink(self, v, hs, vs):
        self._cmd(["shrink", v, os.path.join(self.work, "out.v"), repr(hs), repr(vs)])

    def resize(self, v, scale, vscale, kernel):
        self._cmd(["resize", v, os.path.join(self.work, "out.v"), repr(scale), "--vscale", repr(vscale),
                   "--kernel", self.KERNELS[kernel]])


def ours(bench, raw, src, dst, code, budget, flags=None):
    env = dict(os.environ)
    folder = os.path.dirname(os.path.abspath(bench))
    if os.path.exists(os.path.join(folder, "libqelptv.so")):
        env["LD_LIBRARY_PATH"] = folder  # an older build's library beside its bench
    cmd = [bench, "run", raw, str(src[0]), str(src[1]), str(dst[0]), str(dst[1]), str(code), str(budget)]
    if flags is not None:
        cmd.append(str(flags))
    r = subprocess.run(cmd, capture_output=True, text=True, check=True, env=env)
    if r.stdout.startswith("refused"):
        return None
    fields = dict(kv.split("=") for kv in r.stdout.split())
    return float(fields["seconds"])


def fmt_rate(mp, seconds):
    return "-" if seconds is None else f"{mp / seconds:8.1f}"


def fmt_ratio(a, b):
    return "-" if a is None or b is None else f"{b / a:6.1f}x"


def main():
    repo = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(repo, "build"), help="build folder holding bench/bin")
    ap.add_argument("--seconds", type=float, default=1.0, help="time budget per measurement")
    ap.add_argument("--work", default=os.path.join(repo, "bench", "out", "resample"))
    ap.add_argument("--before", help="resample_bench of an older build, with its libqelptv.so beside it")
    ap.add_argument("--opaque", action="store_true", help="pictures with alpha 255 throughout")
    ap.add_argument("--cases", help="comma-separated fragments of case names, e.g. 5120x2880,-> 1920x1200"
                                    " (default: all)")
    ap.add_argument("--methods", help="comma-separated method names to run (default: all)")
    ap.add_argument("--rounds", type=int, default=1,
                    help="measure every row this many times, interleaved, and keep the best of each"
                         " (steadier figures on a busy machine)")
    args = ap.parse_args()
    cases = [c for c in CASES if not args.cases or any(frag in c[0] for frag in args.cases.split(","))]
    methods = [m for m in METHODS if not args.methods or m[0].split("/")[0] in args.methods.split(",")]

    bench = os.path.join(args.build, "bench", "bin", "resample_bench")
    if not os.access(bench, os.X_OK):
        sys.exit(f"{bench} is not built (cmake --build {args.build} --target resample_bench)")
    os.makedirs(args.work, exist_ok=True)

    try:
        vips = Vips()
        vips_how = f"libvips {vips.version} C API, in memory"
    except (OSError, RuntimeError, AttributeError) as e:
        print(f"libvips C API unavailable ({e}); using the vips command", file=sys.stderr)
        vips = VipsCommand(args.work)
        vips_how = f"{vips.version} command on .v files"

    pictures = {}
    for _, src, _ in cases:
        key = f"src_{src[0]}x{src[1]}" + ("_opaque" if args.opaque else "")
        raw = os.path.join(args.work, key + ".raw")
        if not os.path.exists(raw):
            subprocess.run([bench, "generate", str(src[0]), str(src[1]), raw] + (["opaque"] if args.opaque else []),
                           check=True)
        with open(raw, "rb") as f:
            data = f.read()
        rgba = Image.frombytes("RGBA", src, data)
        pictures[src] = (key, raw, data, rgba, rgba.convert("RGBa"))

    print(f"Pillow {Image.__version__}; {vips_how}; one thread each; best of repeated runs;"
          f" {'opaque' if args.opaque else 'half-transparent'} pictures; load {os.getloadavg()[0]:.1f}")
    print("MP/s = megapixels of source per second; ratios are qelptv's speed over the peer's. Pillow RGBA")
    print("premultiplies and unpremultiplies, its ratio is against 'alpha'; Pillow RGBa is the bare resample,")
    print("its ratio (and the others) against 'qelptv'.")
    print("vips: reduce (box: shrink) and resize.")
    before = args.before
    head = (f"{'case':24} {'method':10} {'qelptv':>8} {'alpha':>8}" + (f" {'before':>8} {'speedup':>7}" if before else "")
            + f" {'Pil RGBA':>8} {'ratio':>7} {'Pil RGBa':>8} {'ratio':>7}"
            f" {'vips red':>8} {'ratio':>7} {'vips rsz':>8} {'ratio':>7}")
    print(head)
    print("-" * len(head))
    for name, src, dst in cases:
        key, raw, data, rgba, rgba_pre = pictures[src]
        mp = src[0] * src[1] / 1e6
        hs, vs = src[0] / dst[0], src[1] / dst[1]
        vim = vips.image(key, data, src[0], src[1])
        for mname, code, pil_filter, kernel in methods:
            best = {}

            def keep(key, t):
                if t is not None and (best.get(key) is None or t < best[key]):
                    best[key] = t
                best.setdefault(key, None)

            for _ in range(max(1, args.rounds)):
                keep("ours", ours(bench, raw, src, dst, code, args.seconds))
                keep("alpha", ours(bench, raw, src, dst, code, args.seconds, flags=1))
                keep("before", ours(before, raw, src, dst, code, args.seconds) if before else None)
                keep("pil", timed(lambda: rgba.resize(dst, pil_filter), args.seconds))
                keep("pil_pre", timed(lambda: rgba_pre.resize(dst, pil_filter), args.seconds))
                t_red = t_rsz = None
                try:
                    if kernel is None:
                        if hs >= 1 and vs >= 1:
                            t_red = timed(lambda: vips.shrink(vim, hs, vs), args.seconds)
                    else:
                        if hs >= 1 and vs >= 1:
                            t_red = timed(lambda: vips.reduce(vim, hs, vs, kernel), args.seconds)
                        t_rsz = timed(lambda: vips.resize(vim, 1 / hs, 1 / vs, kernel), args.seconds)
                except (RuntimeError, subprocess.CalledProcessError) as e:
                    print(f"vips failed on {name} {mname}: {e}", file=sys.stderr)
                keep("red", t_red)
                keep("rsz", t_rsz)
            t_ours, t_alpha, t_before = best["ours"], best["alpha"], best["before"]
            t_pil, t_pil_pre, t_red, t_rsz = best["pil"], best["pil_pre"], best["red"], best["rsz"]
            line = f"{name:24} {mname:10} {fmt_rate(mp, t_ours)} {fmt_rate(mp, t_alpha)}"
            if before:
                line += f" {fmt_rate(mp, t_before)} {fmt_ratio(t_ours, t_before)}"
            line += (f" {fmt_rate(mp, t_pil)} {fmt_ratio(t_alpha, t_pil)}"
                     f" {fmt_rate(mp, t_pil_pre)} {fmt_ratio(t_ours, t_pil_pre)}"
                     f" {fmt_rate(mp, t_red)} {fmt_ratio(t_ours, t_red)} {fmt_rate(mp, t_rsz)} {fmt_ratio(t_ours, t_rsz)}")
            print(line, flush=True)


if __name__ == "__main__":
    main()
