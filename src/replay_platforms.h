#pragma once

// The builds that record replays, by the name a replay's header gives its
// platform, with the names a player reads (the page's watch bar shows them;
// the page takes them from here, tools/web's replay facts).
struct ReplayPlatform {
    const char* id;
    const char* japanese;
    const char* english;
};

inline constexpr ReplayPlatform REPLAY_PLATFORMS[] = {
    {"linux-x86_64", u8"Linux 版 (x86-64)", "the Linux build (x86-64)"},
    {"linux", u8"Linux 版", "the Linux build"},
    {"windows-x64", u8"Windows 64 ビット版", "the 64-bit Windows build"},
    {"windows-x86", u8"Windows 32 ビット版", "the 32-bit Windows build"},
    {"web", u8"ブラウザ版", "the browser build"},
    {"other", u8"その他の版", "another build"},
};
