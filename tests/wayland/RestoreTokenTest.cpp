/*
 * Exercises finding, saving, loading and dropping screen-share restore tokens against real files.
 * The path case swaps environment variables for one loop pass at a time; the others work in a
 * fresh temporary folder and hand the file path to each call directly, so they do not depend on
 * the user's own settings. Saves and loads meet only in the file, one line per monitor set with
 * the newest first, so tests can also write contents by hand and check how they are read back.
 */
#include "screen/wayland/RestoreToken.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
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
    // The old value is copied into a string because the pointer from getenv may stop being valid
    // once setenv or unsetenv runs. Only the pointer to the name is kept, so the name must outlive
    // the object; the callers pass literals.
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        Set(value);
    }
    // An empty optional means the variable was unset before, so it is unset again rather than left
    // as an empty string.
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
        // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and
        // not a pointer to a literal.
        char name[] = "/tmp/kulvet-token-test.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root = name;
    }
    // GoogleTest also runs this after a failed assertion or a skip. Symbolic links are removed as
    // links, without following them.
    void TearDown() override { fs::remove_all(root); }
    // A file that cannot be opened reads as an empty string, so a comparison with expected
    // contents fails instead of throwing.
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST(RestoreTokenPath, FollowsXdgStateHomeThenHome) {
    // An empty or relative state folder counts as unset and falls back to the home folder; with
    // neither variable the path is empty.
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

constexpr const char* kFirst = "7a1c0f4e-5b2d-4c3e-9f81-2d6b3a9e0c11";
constexpr const char* kSecond = "c4f1a2b3-6d5e-4f70-8a9b-0c1d2e3f4a5b";
constexpr const char* kThird = "9B2E4C6D-1A3F-4E58-B7C9-D0E1F2A3B4C5";

TEST_F(TokenFolder, KeepsTheNewestTokenOfEachSetReadableOnlyByItsOwner) {
    const fs::path path = root / "state" / "kulvet" / "screencast-token";
    ASSERT_TRUE(SaveRestoreToken(path, "laptop", kFirst));
    EXPECT_EQ(Read(path), std::string(kFirst) + "\tlaptop\n");
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(path.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    ASSERT_TRUE(SaveRestoreToken(path, "laptop + desk", kSecond));
    ASSERT_TRUE(SaveRestoreToken(path, "laptop", kThird));
    EXPECT_EQ(LoadRestoreToken(path, "laptop"), kThird);
    EXPECT_EQ(LoadRestoreToken(path, "laptop + desk"), kSecond);
    // Never another set's token.
    EXPECT_EQ(LoadRestoreToken(path, "desk"), "");
    // Saving for "laptop" again replaced its old line and moved it to the front: the order was
    // laptop, then laptop + desk, and now laptop leads once more.
    EXPECT_EQ(Read(path), std::string(kThird) + "\tlaptop\n" + kSecond + "\tlaptop + desk\n");
    // Replaced by renaming: nothing half-written is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()),
              1);

    // A token used up without a share is forgotten, the other set's stays.
    ASSERT_TRUE(DropRestoreToken(path, kThird));
    // The drop is given a token, not a set name, and removes the line holding that token.
    EXPECT_EQ(LoadRestoreToken(path, "laptop"), "");
    EXPECT_EQ(LoadRestoreToken(path, "laptop + desk"), kSecond);

    // What no portal would hand out is not kept, and the saved one stays.
    for (const std::string& bad : std::vector<std::string>{
             "", "abc-123", "two words", std::string(kFirst) + "\n", std::string(kFirst) + "0",
             "7a1c0f4e_5b2d-4c3e-9f81-2d6b3a9e0c11", "7a1c0f4e-5b2d-4c3e-9f81-2d6b3a9e0c1g"}) {
        EXPECT_FALSE(SaveRestoreToken(path, "laptop + desk", bad)) << bad;
    }
    // A line break in the set's name would split its entry in the one-line-per-set file, so the
    // save is refused even though the token is well formed.
    EXPECT_FALSE(SaveRestoreToken(path, "two\nlines", kFirst));
    EXPECT_EQ(LoadRestoreToken(path, "laptop + desk"), kSecond);
}

TEST_F(TokenFolder, KeepsTheNewestSetsOnly) {
    const fs::path path = root / "screencast-token";
    // Builds distinct tokens of valid shape: 24 fixed characters plus 12 zero-padded digits make
    // 36, and the terminating null fills the array of 37.
    const auto token = [](int i) {
        char text[37];
        std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", i);
        return std::string(text);
    };
    // The bound is inclusive, so this saves one set more than is kept. With a limit of 3, sets 0
    // to 3 would be saved and only set 0 pushed out.
    for (int i = 0; i <= kKeptTokenSets; ++i) {
        ASSERT_TRUE(SaveRestoreToken(path, "set " + std::to_string(i), token(i)));
    }
    EXPECT_EQ(LoadRestoreToken(path, "set 0"), "") << "the oldest set went";
    EXPECT_EQ(LoadRestoreToken(path, "set 1"), token(1));
    EXPECT_EQ(LoadRestoreToken(path, "set " + std::to_string(kKeptTokenSets)),
              token(kKeptTokenSets));
}

// A token alone, as earlier versions kept it, serves the first set asking,
// which then keeps the new token as its own.
TEST_F(TokenFolder, ATokenOfNoSetServesTheFirstSetThenBelongsToIt) {
    const fs::path path = root / "screencast-token";
    std::ofstream(path) << kFirst << "\n";
    EXPECT_EQ(LoadRestoreToken(path, "laptop"), kFirst);
    ASSERT_TRUE(SaveRestoreToken(path, "laptop", kSecond));
    // The save replaced the line that had no set, so nothing is left for another set to take over.
    EXPECT_EQ(LoadRestoreToken(path, "laptop + desk"), "");
    EXPECT_EQ(Read(path), std::string(kSecond) + "\tlaptop\n");
}

TEST_F(TokenFolder, AMissingOrDamagedTokenReadsAsNone) {
    const fs::path path = root / "screencast-token";
    EXPECT_EQ(LoadRestoreToken(path, "laptop"), "");
    // An empty path is what RestoreTokenPath gives when no folder is known, and loading from it
    // has to mean no token.
    EXPECT_EQ(LoadRestoreToken("", "laptop"), "");
    const std::string first = kFirst;
    // A bad line does not spoil a good one after it, yet the 200000-character line does leave the
    // result empty. The string with a null byte needs its explicit length of 8, or it would end
    // after "nul".
    const struct {
        std::string contents, token;
    } cases[] = {
        {first + "\n", first},  // a trailing line break, as an editor leaves it
        {first, first},
        {first + "\tlaptop", first},
        {"", ""},
        {"abc-123", ""},  // the portal refuses what is not a UUID
        {first + " words", ""},
        {std::string("nul\0byte", 8) + first, ""},
        {first + "\tdesk\n", ""},
        {"damaged\n" + first + "\tlaptop\n", first},
        {std::string(200000, 'x') + "\n" + first, ""},
    };
    for (const auto& c : cases) {
        // The temporary stream closes at the end of this statement, so the contents are on disk
        // before the load.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.contents;
        EXPECT_EQ(LoadRestoreToken(path, "laptop"), c.token) << c.contents.substr(0, 60);
    }
    fs::remove(path);
    fs::create_directory(path);  // not a file at all
    EXPECT_EQ(LoadRestoreToken(path, "laptop"), "");
}

// What is not a plain file of ours in a real folder of ours is never read
// (a FIFO would hold the start-up forever) and never written through.
TEST_F(TokenFolder, OnlyAFileOfOursInAFolderOfOursIsUsed) {
    const fs::path folder = root / "kulvet";
    const fs::path path = folder / "screencast-token";
    fs::create_directory(folder);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(LoadRestoreToken(path, ""), "");  // returns at once: nobody writes to the FIFO
    // The folder has to be empty before fs::remove can take it away below and let a link take its
    // place.
    fs::remove(path);

    const fs::path elsewhere = root / "elsewhere";
    fs::create_directory(elsewhere);
    std::ofstream(elsewhere / "screencast-token") << kFirst;
    fs::remove(folder);
    fs::create_directory_symlink(elsewhere, folder);
    EXPECT_EQ(LoadRestoreToken(path, ""), "");
    EXPECT_FALSE(SaveRestoreToken(path, "", kSecond));
    // The refused save must leave the file behind the link as it was.
    EXPECT_EQ(Read(elsewhere / "screencast-token"), kFirst);

    if (geteuid() != 0) {
        GTEST_SKIP() << "files of another user need root to make";
    }
    // This removes the link itself; the folder it points to stays.
    fs::remove(folder);
    fs::create_directory(folder);
    std::ofstream(path) << kThird;
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    EXPECT_EQ(LoadRestoreToken(path, ""), "") << "a token file of another user";
    // Giving the same file back to root makes it load again, which shows that the owner alone
    // decided the result above.
    ASSERT_EQ(chown(path.c_str(), 0, 0), 0);
    EXPECT_EQ(LoadRestoreToken(path, ""), kThird);
    // The file inside still belongs to root, so only the folder's owner can cause the refusal.
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_EQ(LoadRestoreToken(path, ""), "") << "a folder of another user";
    EXPECT_FALSE(SaveRestoreToken(path, "", kSecond));
}

}  // namespace
