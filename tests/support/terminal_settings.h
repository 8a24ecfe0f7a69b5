// Terminal settings compared as a test checks that they were put back.
#pragma once

#include <termios.h>

#include <cstring>

namespace testing_host {

// Whether two settings are the same in every flag and control character.
inline bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace testing_host
