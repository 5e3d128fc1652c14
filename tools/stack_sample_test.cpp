// scripts/stack-sample's classes of a thread sample, as its own classify
// gives them for stacks of the shapes eu-stack and addr2line name: a thread
// that works (the cipher enciphering an answer) is working, whatever C++
// names its stack holds; a thread in a wait of the C library is put with
// the wait its caller makes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/run_program.h"

namespace {

// The class the script gives the stack (innermost frame first).
std::string ClassOf(const std::vector<std::string>& frames) {
    std::string list = "[";
    for (const std::string& frame : frames) list += "'" + frame + "',";
    list += "]";
    const std::string program =
        "import importlib.machinery, importlib.util\n"
        "loader = importlib.machinery.SourceFileLoader('stack_sample', '" AX_SOURCE_DIR
        "/scripts/stack-sample')\n"
        "module = importlib.util.module_from_spec(importlib.util.spec_from_loader('stack_sample', loader))\n"
        "loader.exec_module(module)\n"
        "print(module.classify(" +
        list + "), end='')\n";
    std::string said, err;
    const int status = ax::testing::RunProgram({"/usr/bin/python3", "-c", program}, &said, &err);
    EXPECT_EQ(status, 0) << err;
    return said;
}

TEST(StackSampleTest, WorkingThreadsAreNotCountedAsWaitsForTheirCppNames) {
    struct Case {
        std::vector<std::string> frames;
        const char* expected;
    };
    const Case cases[] = {
        {{"CNVCrypt::Encipher", "CAXSocket::SendMessage", "CAXThread::Send", "CAXThread::SendResponse",
          "CAXServerThread::HandleRequest"},
         "working"},
        {{"ReadRequests", "CAXThread::Main", "CAXServerThread::HandleRequest"}, "working"},
        {{"__GI___poll", "ax::net::WaitWritable", "CAXSocket::SendBytes", "CAXThread::Send",
          "CAXServerThread::HandleRequest"},
         "sending the answer"},
        {{"__futex_abstimed_wait_common", "__pthread_cond_wait", "CAXMutex::Lock",
          "CNVDbCacheLock::ObtainReadLock", "CAXServerThread::HandleRequest"},
         "a cache lock"},
        {{"__GI___libc_read", "CAXSocket::ReceiveBytes", "CAXDirectoryServerConnection::SendRequest",
          "CAXServerThread::HandleRequest"},
         "directory: the answer to its request"},
        {{"fdatasync", "code4tranCommitWait", "CAXServerThread::HandleRequest"}, "the log sync"},
    };
    for (const Case& c : cases) EXPECT_EQ(ClassOf(c.frames), c.expected) << c.frames.front();
}

}  // namespace
