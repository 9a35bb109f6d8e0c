# Test files that the Windows build leaves out, each with the reason: they drive the program
# or the system through POSIX facilities (fork, signals, unix sockets, file mode bits,
# setenv, /proc) or through Linux libraries (GIO, PulseAudio, GTK and X), or through tools
# of a POSIX system (bash, tmux). What they check on Linux is checked on Windows by the
# *_win_test.cpp files beside them where Windows has the same behaviour.
set(TELVIK_WINDOWS_EXCLUDED_TESTS
  # Starts the program as a child with fork/exec and waits with waitpid.
  "app/one_shot_test.cpp"
  # Runs the page library under the build machine's node through popen, which a Windows
  # program cannot start; the names it compares are the same on both systems.
  "app/page_library_test.cpp"
  # Checks the restored files' POSIX mode bits and access times through stat().
  "app/assets_test.cpp"
  # Death tests that set APPDATA with setenv and read the dump of a POSIX signal handler.
  "app/panic_test.cpp"
  # Copies the program under its Linux file name into folders without the Linux modules
  # (module_loader_win_test.cpp tests the loader beside the program).
  "demo/missing_modules_test.cpp"
  # Puts symbolic links to /dev/zero where the data files belong (a privilege on Windows,
  # refused by Wine) and ends the program with SIGKILL.
  "robustness/damaged_data_test.cpp"
  # Raw POSIX sockets, a descriptor limit (setrlimit) and the CPU time in /proc.
  "shell/program_test.cpp"
  # The GTK and WebKit desktop shell under an X server: not built for Windows.
  "desktop/desktop_shell_test.cpp"
  # Plays its tone through a PulseAudio server.
  "music/capture_test.cpp"
  # The login manager's resume signal on a private D-Bus (GIO).
  "platform/resume_watch_test.cpp"
  # GNOME's mouse settings through GIO; Windows' are tested by system_mouse_win_test.cpp.
  "platform/system_mouse_test.cpp"
  # The runtime folder's owner and bits (lstat, geteuid) and the unix socket hand-over;
  # single_instance_win_test.cpp tests the named pipe.
  "platform/single_instance_test.cpp"
  # SIGINT and SIGTERM with kill(); termination_win_test.cpp tests the console events.
  "platform/termination_test.cpp"
  # The address files' POSIX mode bits through stat().
  "shell/browser_shell_test.cpp"
  # Connection after connection over raw unix sockets, and the thread count in /proc.
  "demo/control_socket_test.cpp"
  # Starts sh and compares its parent's process id (POSIX processes).
  "platform/process_test.cpp"
)
# telvikctl's shell completion: scripts for bash and zsh, run by those shells.
list(APPEND TELVIK_WINDOWS_EXCLUDED_TESTS "ctl/completion_test.cpp")
# telvikctl on a terminal that tmux stands in for: tmux drives POSIX terminals only.
list(APPEND TELVIK_WINDOWS_EXCLUDED_TESTS "ctl/terminal_test.cpp")
# The module folders and module files of the Linux build (two folders, the PulseAudio and GNOME
# modules); module_loader_win_test.cpp tests the loader beside the program.
list(APPEND TELVIK_WINDOWS_EXCLUDED_TESTS "platform/module_loader_test.cpp")

# Single cases of suites that run on Windows, left out there (gtest filter) for the reason
# given: each checks a Linux-only behaviour.
set(TELVIK_WINDOWS_EXCLUDED_CASES
  # POSIX mode bits (0644) of the saved files: Windows files have an access list instead.
  "Profile.SaveCreatesTheFolderAndWritesVersionOneAndTheRequestModel"
  "SettingsTest.SaveWritesCompactJSONAndRelabelsOnLanguageChange"
  # Categories "A" and "a": one folder on Windows' case-insensitive file system.
  "MacroLibrary.CategoriesAndMacrosListSortedAndTyped"
  # The udev rule and its command: Windows needs no access step, so there is none to show.
  "DeviceAccess.TheCommandWritesThePackagedRuleUnderItsInstalledName"
  "EventsTest.AMouseTheSystemRefusesReachesThePageWithTheAccessCommandUntilAccessIsGranted"
  # Reads /proc files, which Windows does not have.
  "BoundedRead.ReadsToTheEndWhetherTheSizeWasKnownOrNot"
  # Makes symbolic links, which need a privilege on Windows (and Wine refuses them).
  "PagePathTest.ServesOnlyRegularFilesInsideTheFolder"
  # The POSIX bits (0600, 0700) of the terminal socket and its folder: on Windows the
  # address file is in the user's own data folder and only a client with its secret is served.
  "InstanceTest.TheTerminalSocketIsTheUsersAlone"
)
