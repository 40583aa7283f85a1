// The game screen's random source.
#include "game_random.h"

Xorshift128& gameRandom()
{
    static Xorshift128 random;
    return random;
}
