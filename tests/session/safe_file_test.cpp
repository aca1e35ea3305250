// The writer of saved files in a folder that others can write to: a link or a
// file someone put under the name, before the save or while it runs, is never
// written through, and only a whole file ever appears under the name.
#include "session/safe_file.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace skorvane {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing file shows up as a mismatch
// against the expected text, not as an exception.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file by
// the time the caller goes on.
void put(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh folder, gone after the test: a shared one in miniature (the link's
// target lies in a second folder, as ~/.config would).
class SafeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so these must be writable arrays, and they
        // hold the real paths only after the calls below.
        char shared_template[] = "/tmp/safe-file-shared-XXXXXX";
        char private_template[] = "/tmp/safe-file-private-XXXXXX";
        ASSERT_NE(mkdtemp(shared_template), nullptr);
        ASSERT_NE(mkdtemp(private_template), nullptr);
        shared = shared_template;
        elsewhere = private_template;
    }
    void TearDown() override {
        fs::remove_all(shared);
        fs::remove_all(elsewhere);
    }
    // Hidden entries are listed too; only "." and ".." are left out. A temporary file is therefore
    // seen whatever its name.
    std::set<std::string> listing() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(shared)) names.insert(entry.path().filename());
        return names;
    }

    fs::path shared, elsewhere;
};

// The two link kinds plant the same symlink; they differ only in whether the file it points to
// exists.
enum class Planted { dangling_link, link_to_file, plain_file };
// before_open tests the check made by open(); before_commit lets open() and write() succeed first,
// so that commit() has to notice the change by itself.
enum class When { before_open, before_commit };

struct PlantCase {
    const char* what;
    Planted planted;
    When when;
    SafeFile::Replace replace;
    // What error() must give after the refusal: a link is refused as a link even when replacing
    // was confirmed, a plain file as already there.
    SafeFile::Error refusal;
};

TEST_F(SafeFileTest, WhatOthersPutUnderTheNameIsNeverWrittenThrough) {
    using R = SafeFile::Replace;
    using E = SafeFile::Error;
    const PlantCase cases[] = {
        {"dangling link, then save", Planted::dangling_link, When::before_open, R::no, E::link},
        {"dangling link, then save replacing", Planted::dangling_link, When::before_open, R::confirmed,
         E::link},
        {"dangling link during the save", Planted::dangling_link, When::before_commit, R::no, E::link},
        {"dangling link during a replacing save", Planted::dangling_link, When::before_commit, R::confirmed,
         E::link},
        {"link to a file, then save", Planted::link_to_file, When::before_open, R::no, E::link},
        {"link to a file, then save replacing", Planted::link_to_file, When::before_open, R::confirmed,
         E::link},
        {"link to a file during the save", Planted::link_to_file, When::before_commit, R::no, E::link},
        {"link to a file during a replacing save", Planted::link_to_file, When::before_commit, R::confirmed,
         E::link},
        {"plain file, not to be replaced", Planted::plain_file, When::before_open, R::no, E::exists},
        {"plain file during the save", Planted::plain_file, When::before_commit, R::no, E::exists},
    };
    for (const PlantCase& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the whole test, not per case, so both folders are made anew here. A
        // link left from the case before would make create_symlink throw.
        fs::remove_all(shared);
        fs::remove_all(elsewhere);
        fs::create_directory(shared);
        fs::create_directory(elsewhere);
        const fs::path target = shared / "report.pdf";
        const fs::path victim = elsewhere / "evil.desktop";
        // Left out for a dangling link, so that a write through the link would create the victim
        // and be seen below.
        if (c.planted == Planted::link_to_file) put(victim, "the user's own");
        auto plant = [&] {
            if (c.planted == Planted::plain_file)
                put(target, "someone else's");
            else
                fs::create_symlink(victim, target);
        };
        // The planted entry itself must survive, and nothing may lie beside it: a temporary file
        // would be a second name in the set.
        const std::set<std::string> expected{"report.pdf"};

        SafeFile file;
        if (c.when == When::before_open) {
            plant();
            EXPECT_FALSE(file.open(target, c.replace));
        } else {
            ASSERT_TRUE(file.open(target, c.replace));
            ASSERT_TRUE(file.write("[Desktop Entry]\nExec=stranger\n"));
            plant();
            EXPECT_FALSE(file.commit());
        }
        // The reason has to stay readable after the refusal, though the file is already closed by
        // then.
        EXPECT_EQ(file.error(), c.refusal);
        EXPECT_FALSE(file.is_open());
        EXPECT_EQ(listing(), expected) << "a temporary file was left behind";
        if (c.planted == Planted::dangling_link) {
            // fs::exists follows the link and so asks about the victim, while is_symlink looks at
            // the entry itself. Together they show that the target was not created and the link
            // not replaced.
            EXPECT_FALSE(fs::exists(victim)) << "the link's target was created";
            EXPECT_TRUE(fs::is_symlink(target));
        } else if (c.planted == Planted::link_to_file) {
            EXPECT_EQ(contents(victim), "the user's own");
            EXPECT_TRUE(fs::is_symlink(target));
        } else {
            EXPECT_EQ(contents(target), "someone else's");
        }
    }
}

TEST_F(SafeFileTest, ANewNameGetsTheWholeFileOnlyOnCommit) {
    const fs::path target = shared / "ticket.pdf";
    SafeFile file;
    ASSERT_TRUE(file.open(target, SafeFile::Replace::no));
    ASSERT_TRUE(file.write("first half, "));
    ASSERT_TRUE(file.write("second half"));
    EXPECT_FALSE(fs::exists(target)) << "a part of the file showed under its name";
    // The one entry is the temporary file: it lies in the target's own folder, under another name.
    EXPECT_EQ(listing().size(), 1u);
    // The count runs over both writes: 12 bytes of "first half, " and 11 of "second half" make 23.
    EXPECT_EQ(file.written(), 23u);
    EXPECT_FALSE(file.committed());
    ASSERT_TRUE(file.commit());
    EXPECT_TRUE(file.committed());
    EXPECT_EQ(file.error(), SafeFile::Error::none);
    EXPECT_EQ(contents(target), "first half, second half");
    EXPECT_EQ(listing(), std::set<std::string>{"ticket.pdf"});
    // What the umask leaves of rw-rw-rw-, as for any file the user makes.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // umask can only be read by setting it, hence the two calls above that put it straight back. A
    // mask of 022, for example, gives 0644.
    EXPECT_EQ(fs::status(target).permissions(), static_cast<fs::perms>(0666 & ~mask));
}

TEST_F(SafeFileTest, AConfirmedReplaceTakesThePlaceOfAPlainFileAndKeepsItsMode) {
    const fs::path target = shared / "notes.txt";
    put(target, "old words");
    // 0640 is not what a common umask of 022 leaves (0644), so the check after the commit can tell
    // a kept mode from a fresh one.
    fs::permissions(target, static_cast<fs::perms>(0640));
    SafeFile file;
    ASSERT_TRUE(file.open(target, SafeFile::Replace::confirmed));
    ASSERT_TRUE(file.write("new words"));
    // Until commit() the old file stays whole under its name, so a save broken off halfway loses
    // nothing.
    EXPECT_EQ(contents(target), "old words");
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(contents(target), "new words");
    EXPECT_EQ(fs::status(target).permissions(), static_cast<fs::perms>(0640));
    EXPECT_EQ(listing(), std::set<std::string>{"notes.txt"});
}

TEST_F(SafeFileTest, GivingUpLeavesNothing) {
    const fs::path target = shared / "cancelled.bin";
    {
        SafeFile file;
        ASSERT_TRUE(file.open(target, SafeFile::Replace::no));
        ASSERT_TRUE(file.write("partial"));
        file.discard();
        EXPECT_TRUE(listing().empty());
        // After discard() there is nothing left to put under the name, so a commit must fail and
        // not leave an empty file.
        EXPECT_FALSE(file.commit());
    }
    {
        // Neither committed nor discarded: the destructor at the end of this block has to remove
        // the temporary file.
        SafeFile dropped;
        ASSERT_TRUE(dropped.open(target, SafeFile::Replace::no));
        ASSERT_TRUE(dropped.write("partial"));
    }
    EXPECT_TRUE(listing().empty());

    // Neither a folder under the name nor a folder that is not there.
    fs::create_directory(shared / "folder");
    SafeFile file;
    EXPECT_FALSE(file.open(shared / "folder", SafeFile::Replace::confirmed));
    EXPECT_EQ(file.error(), SafeFile::Error::not_regular);
    // The same object is opened again after a refusal, and its error is the new one, not the one
    // before. Here the parent folder is missing, so the system's own code, ENOENT, comes with it.
    EXPECT_FALSE(file.open(shared / "missing" / "x.bin", SafeFile::Replace::no));
    EXPECT_EQ(file.error(), SafeFile::Error::system);
    EXPECT_EQ(file.code(), ENOENT);
    EXPECT_EQ(listing(), std::set<std::string>{"folder"});
}

}  // namespace
}  // namespace skorvane
