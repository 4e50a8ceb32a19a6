// A failure that no handler catches is reported and ends the run with
// status 1, after the application object has been let go.
#include "platform/Application.h"

#include <QTimer>
#include <cstdio>
#include <stdexcept>

namespace {

class Failing : public platform::Application {
public:
    void Event_Open() override { throw std::runtime_error("a handler gave up"); }
};

}  // namespace

int main(int argc, char** argv)
{
    bool released = false;
    std::unique_ptr<Failing> app;
    const int code = platform::Run(argc, argv, {
        .startup = [&] { app = std::make_unique<Failing>(); },
        .shutdown = [&] {
            app.reset();
            released = true;
        },
    });
    const bool ok = code == 1 && released;
    std::printf("%s: exit code %d, released %d\n", ok ? "PASS" : "FAIL", code, released);
    std::printf("%d passed, %d failed\n", ok ? 1 : 0, ok ? 0 : 1);
    return ok ? 0 : 1;
}
