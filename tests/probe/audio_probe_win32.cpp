// Loads kolo's sound bank from the embedded archive, plays one sound and
// exits: lets the Wine tests hear the bank before any screen plays it.
// Usage: audio_probe [sound index] [milliseconds]; exit code 0 on success.
#include <windows.h>

#include <cstdlib>

#include <glog/logging.h>

#include "archive.h"
#include "audio.h"
#include "platform/win32/win32.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    FLAGS_logtostderr = true;
    google::InitGoogleLogging("audio_probe");
    const int sound = __argc > 1 ? std::atoi(__argv[1]) : SND_TUMBLOX;
    const int ms = __argc > 2 ? std::atoi(__argv[2]) : 3000;
    if (sound < 0 || sound >= SND_COUNT) {
        return 2;
    }
    GameThreadScope scope;
    g_pArchive = new Archive(kolo_archive_image, kolo_archive_image_size);
    g_pAudio = new Audio();
    int code = 1;
    if (succeeded(g_pAudio->create()) &&
        loadSoundBank([](const char* key, std::size_t keySize, std::size_t* valueSize) {
            return static_cast<const void*>(g_pArchive->find(key, keySize, valueSize));
        })) {
        playSound(static_cast<Sound>(sound));
        Sleep(static_cast<DWORD>(ms));
        stopSound(static_cast<Sound>(sound));
        code = 0;
    }
    unloadSoundBank();
    delete g_pArchive;
    return code;
}
