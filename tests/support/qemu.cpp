// The console guest: boot pieces made at test time, QEMU as a child with a
// time limit on everything, and the three channels to it (serial, QMP, 9p).
#include "qemu.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <sstream>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform.h"

namespace fs = std::filesystem;

namespace {

// One entry of a newc archive, the kernel's initramfs format.
struct CpioEntry {
    std::string path;  // without a leading slash
    unsigned mode;     // file type and permissions, as st_mode
    std::string data;  // a file's bytes or a link's target
    unsigned rdev_major = 0;
    unsigned rdev_minor = 0;
};

constexpr const char *QEMU_PROGRAM = "qemu-system-x86_64";
constexpr const char *QEMU_BUSYBOX = "/bin/busybox";  // busybox-static's: runs before /usr is there
constexpr const char *QEMU_MARK = "@@pixgrid-guest";
constexpr int QEMU_UNPACK_TIMEOUT_MS = 180000;
constexpr int QEMU_QMP_TIMEOUT_MS = 30000;
constexpr int QEMU_STOP_STEP_MS = 5000;
constexpr int QEMU_POLL_MS = 20;
constexpr size_t QEMU_LOG_TAIL = 4000;

bool write_file(const std::string &path, const std::string &data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
    return static_cast<bool>(out);
}

// ---- the initramfs's pieces ----

void cpio_pad(std::string *archive)
{
    while (archive->size() % 4)
        archive->push_back('\0');
}

// One header, then the name and the data, each padded to four bytes.
void cpio_add(std::string *archive, unsigned inode, const CpioEntry &entry)
{
    char header[111];
    bool directory = (entry.mode & S_IFMT) == S_IFDIR;
    snprintf(header, sizeof header, "070701%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X",
             inode, entry.mode, 0u, 0u, directory ? 2u : 1u, 0u,
             static_cast<unsigned>(entry.data.size()), 0u, 0u, entry.rdev_major,
             entry.rdev_minor, static_cast<unsigned>(entry.path.size() + 1), 0u);
    *archive += header;
    *archive += entry.path;
    archive->push_back('\0');
    cpio_pad(archive);
    *archive += entry.data;
    cpio_pad(archive);
}

// The newc archive of the entries, ended by its trailer entry.
std::string cpio_newc(const std::vector<CpioEntry> &entries)
{
    std::string archive;
    unsigned inode = 1;
    for (const CpioEntry &entry : entries)
        cpio_add(&archive, inode++, entry);
    cpio_add(&archive, inode, {"TRAILER!!!", 0, "", 0, 0});
    return archive;
}

// A little-endian field of an ELF file; 0 past its end.
unsigned long long elf_field(const std::string &object, size_t at, size_t size)
{
    unsigned long long value = 0;
    if (at + size > object.size())
        return 0;
    for (size_t i = 0; i < size; i++)
        value |= static_cast<unsigned long long>(static_cast<unsigned char>(object[at + i]))
                 << (8 * i);
    return value;
}

// The bytes of a 64-bit ELF object's .modinfo section; "" where it has none.
std::string modinfo_section(const std::string &object)
{
    if (object.size() < 64 || object.compare(0, 4, "\177ELF") != 0 || object[4] != 2)
        return "";
    size_t sections = elf_field(object, 0x28, 8);
    size_t entry_size = elf_field(object, 0x3a, 2);
    size_t count = elf_field(object, 0x3c, 2);
    size_t names_index = elf_field(object, 0x3e, 2);
    if (entry_size < 64 || names_index >= count)
        return "";
    size_t names = elf_field(object, sections + names_index * entry_size + 0x18, 8);
    for (size_t i = 0; i < count; i++) {
        size_t header = sections + i * entry_size;
        size_t name = names + elf_field(object, header, 4);
        if (name >= object.size() || strcmp(object.c_str() + name, ".modinfo") != 0)
            continue;
        size_t offset = elf_field(object, header + 0x18, 8);
        size_t size = elf_field(object, header + 0x20, 8);
        return offset + size <= object.size() ? object.substr(offset, size) : "";
    }
    return "";
}

// The modules that a kernel module names in its "depends=" field (the
// section holds NUL-separated "key=value" strings).
std::vector<std::string> module_dependencies(const std::string &object)
{
    std::vector<std::string> result;
    std::string info = modinfo_section(object);
    for (size_t at = 0; at < info.size(); at += strlen(info.c_str() + at) + 1) {
        std::string field = info.c_str() + at;
        if (!field.starts_with("depends="))
            continue;
        std::stringstream list(field.substr(8));
        std::string dependency;
        while (std::getline(list, dependency, ','))
            if (!dependency.empty())
                result.push_back(dependency);
    }
    return result;
}

// ---- the kernel ----

// The newest kernel package that scripts/install-deps fetched.
std::string kernel_package()
{
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(PIXGRID_TEST_PACKAGE_DIR, ec)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with("linux-image-") && name.ends_with(".deb"))
            found.push_back(entry.path().string());
    }
    std::sort(found.begin(), found.end());
    return found.empty() ? "" : found.back();
}

// Takes the lock with a deadline: the first case to get it unpacks the
// kernel, the others find it done.
int lock_with_deadline(const std::string &path, int timeout_ms)
{
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    long long deadline = monotonic_ms() + timeout_ms;
    while (flock(fd, LOCK_EX | LOCK_NB) < 0) {
        if (monotonic_ms() >= deadline) {
            close(fd);
            return -1;
        }
        poll(nullptr, 0, QEMU_POLL_MS);
    }
    return fd;
}

// The unpacked package's root in the build tree; "" with *error set.
std::string unpacked_kernel(std::string *error)
{
    error->clear();
    std::string root = std::string(PIXGRID_TEST_BUILD_DIR) + "/console-kernel";
    std::string done = root + "/unpacked";
    std::string package = kernel_package();
    if (package.empty()) {
        *error = std::string("no kernel package in ") + PIXGRID_TEST_PACKAGE_DIR +
                 ": run scripts/install-deps test";
        return "";
    }
    fs::create_directories(root);
    int lock = lock_with_deadline(root + "/lock", QEMU_UNPACK_TIMEOUT_MS);
    if (lock < 0) {
        *error = "the kernel's unpacking lock stayed taken";
        return "";
    }
    // The stamp names the package, so that a newer one is unpacked afresh.
    if (read_text_file(root + "/stamp") != package) {
        std::error_code ec;
        fs::remove_all(done, ec);
        ProgramResult result =
            run_program({"/usr/bin/dpkg-deb", "-x", package, done}, {}, QEMU_UNPACK_TIMEOUT_MS);
        if (!result.exited || result.exit_status != 0)
            *error = "dpkg-deb -x " + package + ": " + describe(result);
        else
            write_file(root + "/stamp", package);
    }
    close(lock);
    return error->empty() ? done : "";
}

std::string first_match(const std::string &folder, const std::string &prefix)
{
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(folder, ec))
        if (entry.path().filename().string().starts_with(prefix))
            return entry.path().string();
    return "";
}

// Module names treat '-' and '_' alike.
std::string module_key(std::string name)
{
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

std::map<std::string, std::string> module_files(const std::string &kernel_root)
{
    std::map<std::string, std::string> files;
    std::string modules = first_match(kernel_root + "/lib/modules", "");
    std::error_code ec;
    for (const auto &entry : fs::recursive_directory_iterator(modules, ec))
        if (entry.path().extension() == ".ko")
            files[module_key(entry.path().stem().string())] = entry.path().string();
    return files;
}

// Adds the module after everything it depends on; false for a module the
// package lacks (built into the kernel ones are not asked for).
bool add_module(const std::map<std::string, std::string> &files, const std::string &name,
                std::vector<std::string> *order, std::string *error)
{
    std::string key = module_key(name);
    if (std::find(order->begin(), order->end(), key) != order->end())
        return true;
    auto file = files.find(key);
    if (file == files.end()) {
        *error = "the kernel package has no module " + name;
        return false;
    }
    for (const std::string &dependency : module_dependencies(read_text_file(file->second)))
        if (!add_module(files, dependency, order, error))
            return false;
    order->push_back(key);
    return true;
}

// ---- the initramfs ----

void add_directories(std::vector<CpioEntry> *entries, const std::string &path)
{
    std::string prefix;
    std::stringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty())
            continue;
        prefix += (prefix.empty() ? "" : "/") + part;
        bool known = false;
        for (const CpioEntry &entry : *entries)
            known = known || entry.path == prefix;
        if (!known)
            entries->push_back({prefix, S_IFDIR | 0755, "", 0, 0});
    }
}

// The guest's first process: mounts, modules, then a shell that reads one
// command line at a time from the serial port and answers each with the
// mark and the status. The build tree is mounted at its own path so that
// the test's paths hold in the guest.
std::string init_script(const std::vector<std::string> &modules,
                        const std::vector<GuestModule> &wanted)
{
    std::ostringstream s;
    s << "#!/busybox sh\n"
         "/busybox mkdir -p /xbin\n"
         "/busybox --install -s /xbin\n"
         "export PATH=/xbin\n"
         "mount -t proc proc /proc\n"
         "mount -t sysfs sys /sys\n"
         "mount -t devtmpfs dev /dev\n"
         "mount -t tmpfs tmp /tmp\n";
    for (const std::string &module : modules) {
        std::string parameters;
        for (const GuestModule &entry : wanted)
            if (module_key(entry.name) == module)
                parameters = entry.parameters;
        s << "insmod /modules/" << module << ".ko " << parameters << "\n";
    }
    // The build tree's folders come in the initramfs, but a tree below
    // /tmp lies under the tmpfs mounted above: made again, then.
    s << "mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=262144 usr /usr\n"
         "mkdir -p "
      << shell_quote(PIXGRID_TEST_BUILD_DIR)
      << "\n"
         "mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 build "
      << shell_quote(PIXGRID_TEST_BUILD_DIR)
      << "\n"
         "stty -F /dev/ttyS0 -echo -opost\n"
         "exec </dev/ttyS0 >/dev/ttyS0 2>&1\n"
         "echo '"
      << QEMU_MARK
      << " ready'\n"
         "while IFS= read -r line; do eval \"$line\"; echo \""
      << QEMU_MARK << " $?\"; done\n";
    return s.str();
}

bool write_initramfs(const std::string &path, const std::string &kernel_root,
                     const std::vector<GuestModule> &wanted, std::string *error)
{
    std::map<std::string, std::string> files = module_files(kernel_root);
    std::vector<std::string> order;
    for (const GuestModule &module : wanted)
        if (!add_module(files, module.name, &order, error))
            return false;
    std::string busybox = read_text_file(QEMU_BUSYBOX);
    if (busybox.empty()) {
        *error = std::string("no ") + QEMU_BUSYBOX + " (Debian: busybox-static)";
        return false;
    }
    std::vector<CpioEntry> entries;
    for (const char *folder : {"dev", "proc", "sys", "usr", "tmp", "modules"})
        add_directories(&entries, folder);
    add_directories(&entries, PIXGRID_TEST_BUILD_DIR);
    // The kernel opens the console for the first process before devtmpfs is up.
    entries.push_back({"dev/console", S_IFCHR | 0600, "", 5, 1});
    // The host's /usr holds everything else, merged /usr style.
    for (const char *link : {"bin", "sbin", "lib", "lib64"})
        entries.push_back({link, S_IFLNK | 0777, std::string("usr/") + link, 0, 0});
    entries.push_back({"busybox", S_IFREG | 0755, busybox, 0, 0});
    entries.push_back({"init", S_IFREG | 0755, init_script(order, wanted), 0, 0});
    for (const std::string &module : order)
        entries.push_back({"modules/" + module + ".ko", S_IFREG | 0644,
                           read_text_file(files[module]), 0, 0});
    if (!write_file(path, cpio_newc(entries))) {
        *error = "could not write " + path;
        return false;
    }
    return true;
}

// ---- QEMU ----

std::string kernel_command_line(const GuestConfig &config)
{
    // The console's text stays on the serial port; the framebuffer console
    // shows only what the test writes, with no blinking cursor to catch
    // half-way. A panic ends QEMU (-no-reboot) instead of hanging.
    std::string line = "console=ttyS0 loglevel=3 vt.global_cursor_default=0 panic=-1";
    return config.kernel_options.empty() ? line : line + " " + config.kernel_options;
}

std::vector<std::string> qemu_argv(const Guest &guest, const std::string &kernel,
                                   const std::string &initramfs, const GuestConfig &config)
{
    std::vector<std::string> argv = {
        QEMU_PROGRAM, "-nodefaults", "-no-user-config", "-no-reboot",
        // /dev/kvm can't boot this kernel here; TCG's "max" CPU less the
        // instruction it emulates badly.
        "-machine", "pc,accel=tcg", "-cpu", "max,-cx16", "-smp", "1", "-m", "512",
        "-kernel", kernel, "-initrd", initramfs, "-append", kernel_command_line(config),
        "-display", "none",
        "-chardev", "stdio,id=serial0,signal=off", "-serial", "chardev:serial0",
        "-qmp", "unix:" + qemu_option_value(guest.qmp_folder + "/qmp.sock") + ",server=on,wait=off",
        "-fsdev", "local,id=usr,path=/usr,security_model=none,readonly=on",
        "-device", "virtio-9p-pci,fsdev=usr,mount_tag=usr",
        "-fsdev", "local,id=build,path=" + qemu_option_value(PIXGRID_TEST_BUILD_DIR) + ",security_model=none",
        "-device", "virtio-9p-pci,fsdev=build,mount_tag=build"};
    argv.insert(argv.end(), config.display_args.begin(), config.display_args.end());
    return argv;
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void exec_qemu(pid_t test, int serial, int log, char *const *argv)
{
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // the guest never outlives its test
    if (getppid() != test)             // the test ended before the line above
        _exit(127);
    dup2(serial, STDIN_FILENO);
    dup2(serial, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    execvp(argv[0], argv);
    _exit(127);
}

bool start_qemu(Guest *guest, const std::vector<std::string> &args)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) < 0)
        return false;
    int log = open((guest->folder + "/qemu.err").c_str(),
                   O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<std::string> copy = args;
    std::vector<char *> argv;
    for (std::string &arg : copy)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t test = getpid();
    pid_t pid = fork();
    if (pid == 0)
        exec_qemu(test, pair[1], log, argv.data());
    close(pair[1]);
    if (log >= 0)
        close(log);
    if (pid < 0) {
        close(pair[0]);
        return false;
    }
    guest->pid = pid;
    guest->serial_fd = pair[0];
    return true;
}

bool qemu_running(const Guest &guest)
{
    siginfo_t info{};
    if (guest.pid <= 0 ||
        waitid(P_PID, static_cast<id_t>(guest.pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0)
        return false;
    return info.si_pid == 0;
}

// Waits for poll events on fd until the deadline; false when time ran out
// or QEMU ended.
bool wait_readable(const Guest &guest, int fd, long long deadline)
{
    for (;;) {
        long long left = deadline - monotonic_ms();
        if (left <= 0)
            return false;
        pollfd entry = {fd, POLLIN, 0};
        int ready = poll(&entry, 1, static_cast<int>(std::min<long long>(left, 500)));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
        if (!qemu_running(guest))
            return false;
    }
}

// Adds what fd has to *pending (and to *log, if not null), waiting for it
// until the deadline; false when time ran out, QEMU ended or fd closed.
bool read_more(const Guest &guest, int fd, long long deadline, std::string *pending,
               std::string *log)
{
    if (!wait_readable(guest, fd, deadline))
        return false;
    char buffer[4096];
    ssize_t count = read(fd, buffer, sizeof buffer);
    if (count <= 0)
        return false;
    pending->append(buffer, static_cast<size_t>(count));
    if (log)
        log->append(buffer, static_cast<size_t>(count));
    return true;
}

// One line from the serial port, without its line end.
bool read_serial_line(Guest *guest, long long deadline, std::string *line)
{
    for (;;) {
        size_t end = guest->pending.find('\n');
        if (end != std::string::npos) {
            *line = guest->pending.substr(0, end);
            guest->pending.erase(0, end + 1);
            line->erase(std::remove(line->begin(), line->end(), '\r'), line->end());
            return true;
        }
        if (!read_more(*guest, guest->serial_fd, deadline, &guest->pending, &guest->serial_log))
            return false;
    }
}

bool write_all(int fd, const std::string &data)
{
    size_t done = 0;
    while (done < data.size()) {
        ssize_t count = write(fd, data.data() + done, data.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        done += static_cast<size_t>(count);
    }
    return true;
}

// QEMU makes the socket soon after it starts; connect until it takes.
int connect_qmp(const Guest &guest, long long deadline)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = guest.qmp_folder + "/qmp.sock";
    if (path.size() >= sizeof address.sun_path)
        return -1;
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    while (monotonic_ms() < deadline && qemu_running(guest)) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            return fd;
        close(fd);
        poll(nullptr, 0, QEMU_POLL_MS);
    }
    return -1;
}

// QMP's answer to the last command: the next message with "return" or
// "error", skipping events. Every message is one line.
bool qmp_answer(Guest *guest, std::string *answer)
{
    std::string &pending = guest->qmp_pending;
    long long deadline = monotonic_ms() + QEMU_QMP_TIMEOUT_MS;
    for (;;) {
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string message = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (message.find("\"return\"") != std::string::npos ||
                message.find("\"error\"") != std::string::npos) {
                *answer = message;
                return true;
            }
        }
        if (!read_more(*guest, guest->qmp_fd, deadline, &pending, nullptr))
            return false;
    }
}

bool qmp_command(Guest *guest, const std::string &json)
{
    std::string answer;
    if (guest->qmp_fd < 0 || !write_all(guest->qmp_fd, json + "\n") || !qmp_answer(guest, &answer))
        return false;
    if (answer.find("\"error\"") != std::string::npos) {
        guest->serial_log += "\n[qmp] " + json + " -> " + answer + "\n";
        return false;
    }
    return true;
}

// What every guest loads: virtio for the shares, 9p for /usr and the build
// tree, evdev for SDL 2's keyboard.
std::vector<GuestModule> guest_base_modules()
{
    return {{"virtio_pci", ""}, {"9pnet_virtio", ""}, {"9p", ""}, {"evdev", ""}};
}

// No input device but the guest's PS/2 keyboard (event0, the one input
// device of a machine without -usb), which QMP's send-key presses, read by
// the evdev driver (libinput's wants udev's database, which the guest has
// not got); no mouse. The modesetting driver would use glamor, but it refuses Mesa's
// software rasteriser for the main screen and draws in software.
constexpr const char *GUEST_XORG_CONFIG = R"(Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoEnableDevices" "false"
EndSection
Section "InputDevice"
    Identifier "keyboard"
    Driver "evdev"
    Option "Device" "/dev/input/event0"
EndSection
Section "Device"
    Identifier "card"
    Driver "modesetting"
    Option "kmsdev" "/dev/dri/card0"
EndSection
Section "Screen"
    Identifier "screen"
    Device "card"
EndSection
Section "ServerLayout"
    Identifier "layout"
    Screen "screen"
    InputDevice "keyboard" "CoreKeyboard"
EndSection
)";

}  // namespace

bool boot_guest(Guest *guest, const GuestConfig &config, std::string *error)
{
    *guest = Guest{};
    // A folder for each SDL too, so that runs on both at once keep apart.
    guest->folder = std::string(PIXGRID_TEST_BUILD_DIR) + "/console-runs/" + config.name +
                    (linked_sdl_is_compat() ? "-compat" : "-classic");
    std::error_code ec;
    fs::remove_all(guest->folder, ec);
    fs::create_directories(guest->folder, ec);
    std::string kernel_root = unpacked_kernel(error);
    if (kernel_root.empty())
        return false;
    std::string kernel = first_match(kernel_root + "/boot", "vmlinuz-");
    std::string initramfs = guest->folder + "/initramfs.cpio";
    std::vector<GuestModule> modules = guest_base_modules();
    modules.insert(modules.end(), config.modules.begin(), config.modules.end());
    if (!write_initramfs(initramfs, kernel_root, modules, error))
        return false;
    guest->qmp_folder = scratch_folder("qmp");
    if (guest->qmp_folder.empty() || !start_qemu(guest, qemu_argv(*guest, kernel, initramfs, config))) {
        *error = guest->qmp_folder.empty() ? "could not make a folder in /tmp for the QMP socket"
                                           : "could not start QEMU";
        stop_guest(guest);
        return false;
    }
    long long deadline = monotonic_ms() + QEMU_BOOT_TIMEOUT_MS;
    guest->qmp_fd = connect_qmp(*guest, deadline);
    bool qmp = guest->qmp_fd >= 0 && qmp_command(guest, "{\"execute\":\"qmp_capabilities\"}");
    std::string line;
    bool ready = false;
    while (qmp && !ready && read_serial_line(guest, deadline, &line))
        ready = line == std::string(QEMU_MARK) + " ready";
    if (!ready) {
        *error = std::string(qmp ? "the guest's shell never answered" : "no QMP connection") +
                 "; QEMU: " + read_text_file(guest->folder + "/qemu.err") + "\nserial:\n" +
                 guest_log_tail(*guest);
        stop_guest(guest);
        return false;
    }
    return true;
}

int guest_run(Guest *guest, const std::string &line, std::string *output, int timeout_ms)
{
    output->clear();
    if (!write_all(guest->serial_fd, line + "\n"))
        return -1;
    long long deadline = monotonic_ms() + timeout_ms;
    std::string mark = std::string(QEMU_MARK) + " ";
    std::string answer;
    while (read_serial_line(guest, deadline, &answer)) {
        if (answer.starts_with(mark))
            return atoi(answer.c_str() + mark.size());
        *output += answer + "\n";
    }
    return -1;
}

bool guest_send_key(Guest *guest, const std::string &qcode)
{
    return qmp_command(guest, "{\"execute\":\"send-key\",\"arguments\":{\"keys\":[{\"type\":"
                              "\"qcode\",\"data\":\"" + qcode + "\"}]}}");
}

bool guest_screendump(Guest *guest, Image *image)
{
    std::string path = guest->folder + "/screen.ppm";
    unlink(path.c_str());
    return qmp_command(guest, "{\"execute\":\"screendump\",\"arguments\":{\"filename\":" +
                                  json_string(path) + "}}") &&
           read_ppm(read_text_file(path), image);
}

bool guest_wait_for_screen(Guest *guest, const std::function<bool(const Image &)> &predicate,
                           int timeout_ms, Image *last)
{
    long long deadline = monotonic_ms() + timeout_ms;
    for (;;) {
        if (guest_screendump(guest, last) && predicate(*last))
            return true;
        if (monotonic_ms() >= deadline || !qemu_running(*guest))
            return false;
        poll(nullptr, 0, QEMU_POLL_MS);
    }
}

bool guest_start_xorg(Guest *guest, std::string *error)
{
    std::string folder = guest->folder;
    if (!write_file(folder + "/xorg.conf", GUEST_XORG_CONFIG)) {
        *error = "could not write " + folder + "/xorg.conf";
        return false;
    }
    // -displayfd: Xorg writes the display's number once it takes clients;
    // the file is read from the build tree, which the guest shares. -br: a
    // black root window rather than the grey weave; -nocursor: no pointer
    // shape, which the server shows only once a client has hidden and shown
    // it again, in the picture the test compares.
    std::string line = "/usr/lib/xorg/Xorg :0 vt2 -br -nocursor -nolisten tcp -noreset -config " +
                       shell_quote(folder + "/xorg.conf") + " -logfile " +
                       shell_quote(folder + "/xorg.log") + " -displayfd 3 3>" +
                       shell_quote(folder + "/xorg.display") + " </dev/null >/dev/null 2>&1 &";
    std::string output;
    if (guest_run(guest, line, &output) != 0) {
        *error = "could not start Xorg in the guest: " + output;
        return false;
    }
    long long deadline = monotonic_ms() + QEMU_COMMAND_TIMEOUT_MS;
    while (read_text_file(folder + "/xorg.display").find('\n') == std::string::npos) {
        if (monotonic_ms() >= deadline || !qemu_running(*guest)) {
            *error = "Xorg did not start in the guest; its log:\n" +
                     read_text_file(folder + "/xorg.log");
            return false;
        }
        poll(nullptr, 0, QEMU_POLL_MS);
    }
    return true;
}

void stop_guest(Guest *guest)
{
    // QMP's quit first, which ends QEMU at once; then the shared bounded stop.
    if (guest->pid > 0) {
        bool asked = guest->qmp_fd >= 0 && write_all(guest->qmp_fd, "{\"execute\":\"quit\"}\n");
        if (!asked || !signal_child(guest->pid, 0, QEMU_STOP_STEP_MS))
            stop_child(guest->pid);
    }
    if (guest->serial_fd >= 0)
        close(guest->serial_fd);
    if (guest->qmp_fd >= 0)
        close(guest->qmp_fd);
    if (!guest->folder.empty())
        write_file(guest->folder + "/serial.log", guest->serial_log);
    if (!guest->qmp_folder.empty()) {
        std::error_code ignored;
        fs::remove_all(guest->qmp_folder, ignored);
        guest->qmp_folder.clear();
    }
    guest->pid = -1;
    guest->serial_fd = -1;
    guest->qmp_fd = -1;
}

std::string guest_log_tail(const Guest &guest)
{
    const std::string &log = guest.serial_log;
    return log.size() > QEMU_LOG_TAIL ? log.substr(log.size() - QEMU_LOG_TAIL) : log;
}



std::string qemu_option_value(const std::string &value)
{
    std::string doubled;
    for (char c : value)
        doubled += c == ',' ? std::string(",,") : std::string(1, c);
    return doubled;
}

std::string json_string(const std::string &text)
{
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}
