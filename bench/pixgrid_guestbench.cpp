// pixgrid_guestbench ROUNDS COMPAT_DIR DEVICE...: pixgrid_endtoend on the
// machine most people have, Xorg with the modesetting driver on a kernel
// display driver, in the console tests' QEMU guest (tests/support/qemu.h).
// Per device (std_vga, virtio_gpu) one guest is booted and Xorg started on
// its KMS device; then in each round pixgrid runs full screen four times,
// once each way (so that a change in the load falls on all alike):
// sdl12-compat as it is, taking the path that pixgrid chooses for the
// device (the GPU path where it has a render node, else the no-GPU path);
// sdl12-compat shown a render node (an empty renderD128 where the device
// has none: the GPU path, where pixgrid leaves SDL 2's renderer choice
// alone, here Mesa's software OpenGL); sdl12-compat with /dev/dri hidden
// (the no-GPU path: SDL 2's software renderer into the window surface);
// and classic SDL. The second and the third run in a mount namespace and
// a /dev of their own; Xorg keeps the device it opened. Every run is
// checked for the path it was meant to take, from the trace that
// pixgrid_endtoend reads. Each record goes to standard output as
// "DEVICE WAY result ..." (the rest as pixgrid_endtoend writes it) for
// bench/run to gather. It prints figures and asserts nothing else; status
// 2 when the guest or Xorg does not start, a run took the wrong path, or
// a run gave no figure.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "qemu.h"

// pixgrid_endtoend's own time limit on the guest's server, and the time to
// start and end it in the guest on top.
constexpr int GB_RUN_TIMEOUT_MS = 1200000 + 120000;
constexpr int GB_TAIL_LINES = 20;

struct GuestDevice {
    const char *name;
    std::vector<std::string> display_args;
    std::vector<GuestModule> modules;
};

const GuestDevice GB_DEVICES[] = {
    {"std_vga", {"-vga", "std"}, {{"bochs", ""}}},
    {"virtio_gpu", {"-vga", "none", "-device", "virtio-gpu-pci,xres=1024,yres=768"},
     {{"virtio-gpu", ""}}},
};

// How a way shows the GPU to pixgrid.
constexpr int GB_DEV_AS_IS = 0;
constexpr int GB_DEV_RENDER_NODE = 1;  // a render node, made where the device has none
constexpr int GB_DEV_NO_DRI = 2;

// One way of running pixgrid, and the display path and renderer request
// that its record must name (null: the device's own, as for GB_DEV_AS_IS).
struct RunWay {
    const char *name;
    bool compat;
    int dev;
    const char *path;
    const char *renderer;
};

const char *const GB_GPU_PATH = "sdl12-screen";
const char *const GB_GPU_RENDERER = "default";
const char *const GB_NO_GPU_PATH = "window-surface";
const char *const GB_NO_GPU_RENDERER = "software";

const RunWay GB_WAYS[] = {
    {"compat", true, GB_DEV_AS_IS, nullptr, nullptr},
    {"compat-gpu", true, GB_DEV_RENDER_NODE, GB_GPU_PATH, GB_GPU_RENDERER},
    {"compat-no-gpu", true, GB_DEV_NO_DRI, GB_NO_GPU_PATH, GB_NO_GPU_RENDERER},
    {"classic", false, GB_DEV_AS_IS, "sdl12-screen", "default"},
};
constexpr int GB_WAY_COUNT = static_cast<int>(std::size(GB_WAYS));

// Run as "sh dev.sh MODE COMMAND..." inside "unshare -m": a /dev of its
// own, every entry of the guest's bound into it but dri; with MODE
// render-node dri's entries too, and an empty renderD128 where it has no
// render node; with MODE no-dri no dri at all. The command sees that and
// nothing else changed.
constexpr const char *GB_DEV_SCRIPT = R"sh(set -e
mode=$1
shift
mkdir -p /tmp/guest-dev
mount -o bind /dev /tmp/guest-dev
mount -t tmpfs dev /dev
bind_entries() {
    for entry in "$1"/*; do
        name=${entry##*/}
        [ "$name" != dri ] || [ "$1" != /tmp/guest-dev ] || continue
        if [ -L "$entry" ]; then
            ln -s "$(readlink "$entry")" "$2/$name"
            continue
        fi
        if [ -d "$entry" ]; then mkdir "$2/$name"; else : >"$2/$name"; fi
        mount -o bind "$entry" "$2/$name"
    done
}
bind_entries /tmp/guest-dev /dev
if [ "$mode" = render-node ]; then
    mkdir /dev/dri
    bind_entries /tmp/guest-dev/dri /dev/dri
    ls /dev/dri | grep -q '^renderD' || : >/dev/dri/renderD128
fi
if [ "$mode" = no-dri ] && [ -e /dev/dri ]; then
    echo "dev.sh: /dev/dri is still there" >&2
    exit 3
fi
exec "$@"
)sh";

// The value of a record's NAME=value field; "" where it has none.
std::string record_field(const std::string &record, const std::string &name)
{
    std::istringstream words(record);
    std::string word;
    while (words >> word)
        if (word.starts_with(name + "="))
            return word.substr(name.size() + 1);
    return "";
}

// The last lines of the output, for a message.
std::string output_tail(const std::string &output)
{
    size_t at = output.size();
    for (int lines = 0; lines <= GB_TAIL_LINES && at != std::string::npos && at > 0; lines++)
        at = output.rfind('\n', at - 1);
    return at == std::string::npos ? output : output.substr(at + 1);
}

// The shell line that runs pixgrid_endtoend on the guest's Xorg this way.
std::string run_line(const Guest &guest, const RunWay &way, const std::string &compat_dir)
{
    std::string line = "cd /tmp && HOME=/tmp DISPLAY=:0 ";
    if (way.dev != GB_DEV_AS_IS)
        line += "unshare -m sh " + shell_quote(guest.folder + "/dev.sh") +
                (way.dev == GB_DEV_RENDER_NODE ? " render-node " : " no-dri ");
    line += "env";
    if (way.compat)
        line += " LD_LIBRARY_PATH=" + shell_quote(compat_dir);
    return line + " " + shell_quote(GUESTBENCH_ENDTOEND) + " --display :0 2>&1";
}

// One run: its record, or "" with a message on standard error; *lost
// where the guest's shell gave no answer in time, which leaves it busy. A
// record of the wrong path ends the bench: its figures would measure the
// other.
std::string run_way(Guest *guest, const GuestDevice &device, bool render_node,
                    const RunWay &way, const std::string &compat_dir, bool *lost)
{
    std::string output;
    int status = guest_run(guest, run_line(*guest, way, compat_dir), &output, GB_RUN_TIMEOUT_MS);
    std::istringstream lines(output);
    std::string line;
    std::string record;
    while (std::getline(lines, line))
        if (line.starts_with("result "))
            record = line;
    *lost = status < 0;
    if (status != 0 || record.empty()) {
        fprintf(stderr, "pixgrid_guestbench: %s %s: no figure (%s); the end of its output:\n%s\n",
                device.name, way.name,
                *lost ? "no answer in time" : ("status " + std::to_string(status)).c_str(),
                output_tail(output).c_str());
        return "";
    }
    std::string path = record_field(record, "path");
    std::string renderer = record_field(record, "renderer");
    const char *want_path = way.path ? way.path : render_node ? GB_GPU_PATH : GB_NO_GPU_PATH;
    const char *want_renderer =
        way.renderer ? way.renderer : render_node ? GB_GPU_RENDERER : GB_NO_GPU_RENDERER;
    if (path != want_path || renderer != want_renderer) {
        fprintf(stderr,
                "pixgrid_guestbench: %s %s took the display path %s with the renderer %s, "
                "not %s with %s\n",
                device.name, way.name, path.c_str(), renderer.c_str(), want_path,
                want_renderer);
        stop_guest(guest);
        exit(2);
    }
    return record;
}

// The guest with Xorg running; false with a message where either does not
// start. *render_node: whether the device's driver gave it a render node.
bool start_rig(Guest *guest, const GuestDevice &device, bool *render_node)
{
    std::string error;
    if (!boot_guest(guest, {std::string("bench_") + device.name, device.display_args,
                            device.modules}, &error)) {
        fprintf(stderr, "pixgrid_guestbench: the %s guest did not boot: %s\n", device.name,
                error.c_str());
        return false;
    }
    std::ofstream(guest->folder + "/dev.sh") << GB_DEV_SCRIPT;
    std::string output;
    if (guest_run(guest, "test -c /dev/dri/card0", &output) != 0) {
        fprintf(stderr, "pixgrid_guestbench: the %s guest has no /dev/dri/card0\n", device.name);
        stop_guest(guest);
        return false;
    }
    guest_run(guest, "ls /dev/dri", &output);
    *render_node = output.find("renderD") != std::string::npos;
    fprintf(stderr, "   %s: %s\n", device.name,
            *render_node ? "a render node" : "no render node: the display only scans out");
    if (!guest_start_xorg(guest, &error)) {
        fprintf(stderr, "pixgrid_guestbench: %s: %s\n", device.name, error.c_str());
        stop_guest(guest);
        return false;
    }
    return true;
}

// All rounds on one device; the number of runs that gave no figure.
int bench_device(const GuestDevice &device, int rounds, const std::string &compat_dir)
{
    Guest guest;
    int runs = rounds * GB_WAY_COUNT;
    bool render_node = false;
    if (!start_rig(&guest, device, &render_node))
        return runs;
    int missing = 0;
    bool lost = false;
    for (int run = 0; run < runs && !lost; run++) {
        const RunWay &way = GB_WAYS[run % GB_WAY_COUNT];
        fprintf(stderr, "   %s round %d/%d: %s\n", device.name, run / GB_WAY_COUNT + 1, rounds,
                way.name);
        std::string record = run_way(&guest, device, render_node, way, compat_dir, &lost);
        if (record.empty()) {
            missing += lost ? runs - run : 1;
            continue;
        }
        printf("%s %s %s\n", device.name, way.name, record.c_str());
        fflush(stdout);
    }
    stop_guest(&guest);
    return missing;
}

int main(int argc, char **argv)
{
    int rounds = argc > 2 ? atoi(argv[1]) : 0;
    std::vector<const GuestDevice *> devices;
    for (int i = 3; i < argc; i++)
        for (const GuestDevice &device : GB_DEVICES)
            if (!strcmp(argv[i], device.name))
                devices.push_back(&device);
    if (rounds < 1 || devices.size() != static_cast<size_t>(argc > 3 ? argc - 3 : -1)) {
        fprintf(stderr, "usage: pixgrid_guestbench ROUNDS COMPAT_DIR DEVICE... "
                        "(devices: std_vga, virtio_gpu)\n");
        return 2;
    }
    int missing = 0;
    for (const GuestDevice *device : devices)
        missing += bench_device(*device, rounds, argv[2]);
    return missing ? 2 : 0;
}
