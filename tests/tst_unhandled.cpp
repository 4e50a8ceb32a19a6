// A failure that no handler catches is reported on standard error and ends
// the run with status 1, after the application object has been let go.
#include "platform/widgets/Application.h"

#include <QByteArray>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace {

class Failing : public platform::Application {
public:
    void Event_Open() override { throw std::runtime_error("a handler gave up"); }
};

// Standard error, caught in a temporary file while `run` runs.
QByteArray standardErrorOf(const std::function<void()>& run)
{
    std::FILE* caught = std::tmpfile();
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(::fileno(caught), STDERR_FILENO);
    run();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    QByteArray text;
    std::rewind(caught);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, caught)) > 0;)
        text.append(buffer, static_cast<qsizetype>(n));
    std::fclose(caught);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    bool released = false;
    int code = -1;
    std::unique_ptr<Failing> app;
    const QByteArray reported = standardErrorOf([&] {
        code = platform::Run(argc, argv, {
            .startup = [&] { app = std::make_unique<Failing>(); },
            .shutdown = [&] {
                app.reset();
                released = true;
            },
        });
    });
    const bool told = reported.contains("Skeldrake: unhandled failure: a handler gave up\n");
    const bool ok = code == 1 && released && told;
    std::printf("%s: exit code %d, released %d, reported %d\n", ok ? "PASS" : "FAIL", code, released, told);
    if (!told)
        std::printf("standard error held: %s\n", reported.constData());
    std::printf("%d passed, %d failed\n", ok ? 1 : 0, ok ? 0 : 1);
    return ok ? 0 : 1;
}
