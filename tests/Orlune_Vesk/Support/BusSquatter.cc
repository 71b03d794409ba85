// orlune-test-bus-squatter ADDRESS [UID]: a process that takes the application's D-Bus name on
// the bus at ADDRESS, as another user's program could, after dropping to UID when started as
// root. It prints "ready" once it owns the name, then the name of every method called on the
// application's object, and runs until killed.

#include <grp.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int onMethod(sd_bus_message* message, void*, sd_bus_error*) {
    std::printf("%s\n", sd_bus_message_get_member(message));
    std::fflush(stdout);
    return sd_bus_reply_method_return(message, "");
}

const sd_bus_vtable kMethods[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Toggle", "", "", onMethod, 0),
    SD_BUS_METHOD("Start", "", "", onMethod, 0),
    SD_BUS_METHOD("Finish", "", "", onMethod, 0),
    SD_BUS_METHOD("Cancel", "", "", onMethod, 0),
    SD_BUS_VTABLE_END,
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    if (argc > 2 && ::geteuid() == 0) {
        const auto uid = static_cast<uid_t>(std::strtoul(argv[2], nullptr, 10));
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) {
            return 3;
        }
    }
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, argv[1]) < 0 ||
        sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0) {
        return 4;
    }
    if (sd_bus_add_object_vtable(bus, nullptr, "/dev/eriverizav/ori",
                                 "dev.eriverizav.ori.Dictation", kMethods, nullptr) < 0 ||
        sd_bus_request_name(bus, "dev.eriverizav.ori", 0) < 0) {
        return 5;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    while (true) {
        const int processed = sd_bus_process(bus, nullptr);
        if (processed < 0) {
            return 6;
        }
        if (processed == 0 && sd_bus_wait(bus, UINT64_MAX) < 0) {
            return 6;
        }
    }
}
