// tabsend col row text [sheetname]. Reports go to standard error and, when there is a display to
// show it on, to a message box; the exit status is 0 when the cell was written, 1 otherwise.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/messages/window_messages.h"
#include "sender/tabsend.h"

namespace {

bool hasDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && (std::strncmp(platform, "offscreen", 9) == 0 || std::strncmp(platform, "minimal", 7) == 0)) {
        return false;
    }
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

std::string escapeField(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
    return out;
}

// The program's dialog log, in the window's format: kind, caption, title, text, answer, value.
void logMessageBox(const tabulon::sender::SendOutcome& outcome, bool shown) {
    const char* path = std::getenv("TABULON_DIALOG_LOG");
    if (!path || !*path) return;
    if (FILE* log = std::fopen(path, "a")) {
        std::fprintf(log, "ShowMessageBox\t%s\t%s\t%s\t%s\t\n", tabulon::sender::kCaption,
                     escapeField(outcome.message).c_str(), escapeField(outcome.detail).c_str(), shown ? "OK" : "!OK");
        std::fclose(log);
    }
}

// The message box is a program beside this one, started only when there is something to show,
// so that a call that succeeds never loads the widget libraries. A display that cannot be reached
// ends that program, and tabsend still exits with its own status.
bool showMessageBox(const tabulon::sender::SendOutcome& outcome) {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return false;
    std::string box(self, std::size_t(length));
    box.erase(box.find_last_of('/') + 1);
    box += "tabsend_box";
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        execl(box.c_str(), "tabsend_box", tabulon::sender::kCaption, outcome.message.c_str(), outcome.detail.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void report(const tabulon::sender::SendOutcome& outcome) {
    std::fprintf(stderr, "tabsend: %s\n", outcome.message.c_str());
    if (!outcome.detail.empty()) std::fprintf(stderr, "tabsend: %s\n", outcome.detail.c_str());
    // Scripts that answer the program's dialogs get no box that would wait for a person.
    const bool answered = std::getenv("TABULON_DIALOG_ANSWERS") != nullptr;
    const bool shown = !answered && hasDisplay() && showMessageBox(outcome);
    logMessageBox(outcome, shown);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string folderError;
    const std::string folder = tabulon::messages::MessageFolder(&folderError);
    const tabulon::sender::SendOutcome outcome = tabulon::sender::RunTabsend(arguments, folder, folderError);
    if (outcome.ok()) return 0;
    report(outcome);
    return 1;
}
