#include "screen/wayland/RestoreToken.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Sets or clears an environment variable for one scope.
class ScopedEnv final {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        Set(value);
    }
    ~ScopedEnv() { Set(old_); }

private:
    void Set(const std::optional<std::string>& value) {
        if (value) {
            setenv(name_, value->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> old_;
};

class TokenFolder : public testing::Test {
protected:
    fs::path root;
    void SetUp() override {
        char name[] = "/tmp/kulvet-token-test.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root = name;
    }
    void TearDown() override { fs::remove_all(root); }
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST(RestoreTokenPath, FollowsXdgStateHomeThenHome) {
    const struct {
        std::optional<std::string> state, home;
        std::string path;
    } cases[] = {
        {"/s", "/h", "/s/kulvet/screencast-token"},
        {std::nullopt, "/h", "/h/.local/state/kulvet/screencast-token"},
        {"", "/h", "/h/.local/state/kulvet/screencast-token"},
        {"relative", "/h", "/h/.local/state/kulvet/screencast-token"},
        {std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        ScopedEnv state("XDG_STATE_HOME", c.state);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(RestoreTokenPath(), c.path) << c.state.value_or("(unset)");
    }
}

TEST_F(TokenFolder, KeepsTheNewestTokenAloneReadableOnlyByItsOwner) {
    const fs::path path = root / "state" / "kulvet" / "screencast-token";
    ASSERT_TRUE(SaveRestoreToken(path, "first-token"));
    EXPECT_EQ(Read(path), "first-token");
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(path.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    ASSERT_TRUE(SaveRestoreToken(path, "second-token"));
    EXPECT_EQ(LoadRestoreToken(path), "second-token");
    // Replaced by renaming: nothing half-written is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()),
              1);

    // What no portal would hand out is not kept, and the saved one stays.
    for (const std::string& bad :
         std::vector<std::string>{"", "two words", "line\nbreak", std::string(600, 'x')}) {
        EXPECT_FALSE(SaveRestoreToken(path, bad));
    }
    EXPECT_EQ(LoadRestoreToken(path), "second-token");
}

TEST_F(TokenFolder, AMissingOrDamagedTokenReadsAsNone) {
    const fs::path path = root / "screencast-token";
    EXPECT_EQ(LoadRestoreToken(path), "");
    EXPECT_EQ(LoadRestoreToken(""), "");
    const struct {
        std::string contents, token;
    } cases[] = {
        {"abc-123\n", "abc-123"},  // a trailing line break, as an editor leaves it
        {"", ""},
        {"two words", ""},
        {std::string("nul\0byte", 8), ""},
        {std::string(600, 'x'), ""},
    };
    for (const auto& c : cases) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.contents;
        EXPECT_EQ(LoadRestoreToken(path), c.token) << c.contents;
    }
    fs::remove(path);
    fs::create_directory(path);  // not a file at all
    EXPECT_EQ(LoadRestoreToken(path), "");
}

// What is not a plain file of ours in a real folder of ours is never read
// (a FIFO would hold the start-up forever) and never written through.
TEST_F(TokenFolder, OnlyAFileOfOursInAFolderOfOursIsUsed) {
    const fs::path folder = root / "kulvet";
    const fs::path path = folder / "screencast-token";
    fs::create_directory(folder);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(LoadRestoreToken(path), "");  // returns at once: nobody writes to the FIFO
    fs::remove(path);

    const fs::path elsewhere = root / "elsewhere";
    fs::create_directory(elsewhere);
    std::ofstream(elsewhere / "screencast-token") << "planted";
    fs::remove(folder);
    fs::create_directory_symlink(elsewhere, folder);
    EXPECT_EQ(LoadRestoreToken(path), "");
    EXPECT_FALSE(SaveRestoreToken(path, "new-token"));
    EXPECT_EQ(Read(elsewhere / "screencast-token"), "planted");

    if (geteuid() != 0) {
        GTEST_SKIP() << "files of another user need root to make";
    }
    fs::remove(folder);
    fs::create_directory(folder);
    std::ofstream(path) << "theirs";
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    EXPECT_EQ(LoadRestoreToken(path), "") << "a token file of another user";
    ASSERT_EQ(chown(path.c_str(), 0, 0), 0);
    EXPECT_EQ(LoadRestoreToken(path), "theirs");
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_EQ(LoadRestoreToken(path), "") << "a folder of another user";
    EXPECT_FALSE(SaveRestoreToken(path, "new-token"));
}

}  // namespace
