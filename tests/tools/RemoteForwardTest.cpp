// Which command lines the tool hands to its second build (vornix-remote).
#include "RemoteForward.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Rebuilds a command line the way main receives it and asks needsRemoteTool about it, so each
// table row can be written as plain words. The words come in by value because argv points straight
// into these copies, which stay alive until the call returns. The closing null pointer is part of
// argv but not of the count: three words give four pointers and a count of 3.
bool needsRemote(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(&w[0]);
    }
    argv.push_back(nullptr);
    return vornix::tool::needsRemoteTool(static_cast<int>(words.size()), argv.data());
}

}  // namespace

// The answer turns on the command word first. Serve is true with or without options, while search
// needs exactly --remote or the --remote= form, wherever it stands in the line; --remotely shares
// only the prefix and stays false.
TEST(RemoteForwardTest, OnlyServingAndShardCommandLinesNeedTheSecondBuild) {
    const struct {
        std::vector<std::string> words;
        bool remote;
    } cases[] = {
        {{"vornix", "search", "--remote", "h:1", "q"}, true},
        {{"vornix", "search", "--remote=h:1,h:2", "q"}, true},
        {{"vornix", "search", "--index", "i", "q", "--remote", "h:1"}, true},
        {{"vornix", "serve", "--grpc", "7000", "i"}, true},
        {{"vornix", "serve", "i", "--grpc=:7000"}, true},
        {{"vornix", "search", "i", "q"}, false},
        {{"vornix", "search", "i", "--remotely"}, false},
        {{"vornix", "serve", "i", "--port", "8080"}, true},  // the HTTP server
        {{"vornix", "serve", "--help"}, true},
        {{"vornix", "index", "i", "--remote"}, false},  // no such option elsewhere
        {{"vornix", "--remote"}, false},
        {{"vornix"}, false},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& w : c.words) {
            line += w + " ";
        }
        SCOPED_TRACE(line);
        EXPECT_EQ(c.remote, needsRemote(c.words));
    }
}
