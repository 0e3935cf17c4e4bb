/*
 * Runs one session from loading the colours to the exit status. The fields are filled from the
 * loaded set before anything is drawn, since the painters read them, and they go back into the set
 * only on F10.
 */
#include "control/driver.h"

#include "console/display.h"
#include "console/keyboard.h"
#include "control/target.h"
#include "editor/fields.h"
#include "editor/loop.h"
#include "editor/screen.h"

static int failure_exit(const char* message) {
    clear_screen();
    write_text(message, 0, 0, plain_attribute);
    set_cursor(0, 1);
    return exit_failure_status;
}

static const char* load_failure_message(LoadStatus status) {
    switch (status) {
    case LoadStatus::in_use: return message_in_use;
    case LoadStatus::too_short: return message_too_short;
    case LoadStatus::cannot_read: return message_cannot_read;
    default: return message_cannot_find;
    }
}

int vokcolor_main() {
    detect_display();
    const LoadStatus loaded = load_color_block(is_color);
    if (loaded != LoadStatus::loaded) return failure_exit(load_failure_message(loaded));
    // The load settles set_index, so the set can be picked only after it.
    ColorSet& selected_set = color_block.sets[set_index];
    copy_set_to_fields(selected_set);

    clear_screen();
    draw_editor_screen();
    start_pointer();
    const KeyCode key = run_editor();
    stop_pointer();

    bool written = true;
    if (key == key_f10) {
        copy_fields_to_set(selected_set);
        written = save_color_block();
    }
    // Closed in a statement of its own, so that a failed save does not skip it. After F3 or Esc
    // the result is ignored, as nothing was saved.
    const bool closed = close_target();
    if (key == key_f10 && !(written && closed)) return failure_exit(message_cannot_write);

    clear_screen();
    set_cursor(0, 0);
    return 0;
}
