#pragma once

// Root writes through permission bits, so as root a permission case runs again in a
// child of the test program that has dropped to the unprivileged user "nobody".

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <cstdlib>
#include <functional>

#include "tests/support/program_dir.h"
#include "tests/support/temp_dir.h"

namespace mirelt::test {

inline constexpr const char* kUnprivilegedChildVariable = "MIRELT_TEST_UNPRIVILEGED_CHILD";

inline uid_t nobody_uid(gid_t* gid) {
    const passwd* nobody = ::getpwnam("nobody");
    *gid = nobody ? nobody->pw_gid : 65534;
    return nobody ? nobody->pw_uid : 65534;
}

// Runs the one test `test_name` of this program as nobody, from a copy of the program in
// a temporary folder that is the child's home, temp and runtime folder; `adjust` may add
// to the child's environment, given that folder. The child must pass the test, not skip it.
inline void run_unprivileged(
    const char* test_name,
    const std::function<void(QProcessEnvironment&, const QString& home)>& adjust = {}) {
    ASSERT_EQ(std::getenv(kUnprivilegedChildVariable), nullptr) << "still root in the child";
    gid_t gid = 0;
    const uid_t uid = nobody_uid(&gid);
    const TempDir home_dir("unprivileged");
    const QString home = QString::fromStdString(home_dir.path());
    ASSERT_EQ(::chown(home_dir.path().c_str(), uid, gid), 0);
    // A copy of this program that the user can reach, wherever the build folder is.
    const QString program = QString::fromStdString(
        ProgramDir(home_dir.path())
            .add(QCoreApplication::applicationFilePath().toStdString(), "test-program"));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kUnprivilegedChildVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const char* name : {"TMPDIR", "HOME", "XDG_RUNTIME_DIR"})
        env.insert(QString::fromLatin1(name), home);
    if (adjust) adjust(env, home);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setChildProcessModifier([uid, gid] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(125);
    });
    child.start(program, {QStringLiteral("--gtest_filter=") + QString::fromLatin1(test_name)});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(child.waitForFinished(120000));
    const std::string out = child.readAll().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out;
    EXPECT_EQ(child.exitCode(), 0) << "as uid " << uid << ":\n" << out;
    // Passed, not skipped: gtest counts skipped tests apart.
    EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << out;
}

}  // namespace mirelt::test
