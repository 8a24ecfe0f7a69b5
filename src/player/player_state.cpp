/*
 * Rewinds the song counters so the next module tick starts a row.
 */
#include "player/player_state.h"

namespace player {

void reset_song_position() {
    current_row = ROWS_PER_PATTERN;
    next_order_position = 0;
    speed = 6;
    tick_countdown = 1;
}

}  // namespace player
