// The X11 side of the real-window test.
//
//   real_window_probe close <window id>
//       Sends the window manager's close request (a WM_PROTOCOLS client message
//       carrying WM_DELETE_WINDOW) to the window, as a desktop's close button
//       does. Destroying the window instead would skip the program's own close
//       handling.
//   real_window_probe colours <screenshot.png> <window x> <window y>
//       Checks the colours of the main window's areas in a screenshot of the
//       root window, where the 880 x 740 window's top-left corner is at
//       (window x, window y). Prints every failed check and exits non-zero
//       when there is one.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QColor>
#include <QImage>
#include <QString>

namespace {

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    auto* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    if (reply == nullptr) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

int send_close(const char* window_arg) {
    char* end = nullptr;
    const unsigned long id = std::strtoul(window_arg, &end, 0);
    if (end == window_arg || *end != '\0' || id == 0) {
        std::fprintf(stderr, "not a window id: %s\n", window_arg);
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot open the X display\n");
        xcb_disconnect(c);
        return 1;
    }
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(id);
    event.type = intern(c, "WM_PROTOCOLS");
    event.data.data32[0] = intern(c, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    auto cookie = xcb_send_event_checked(c, 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                                         reinterpret_cast<const char*>(&event));
    xcb_generic_error_t* error = xcb_request_check(c, cookie);
    xcb_disconnect(c);
    if (error != nullptr) {
        std::fprintf(stderr, "sending the close request failed (X error %d)\n", error->error_code);
        std::free(error);
        return 1;
    }
    return 0;
}

// Colour checks on a screenshot, in window coordinates.
class Shot {
public:
    Shot(QImage image, int x0, int y0) : image_(std::move(image)), x0_(x0), y0_(y0) {}

    QColor at(int x, int y) const {
        const int sx = x0_ + x, sy = y0_ + y;
        if (sx < 0 || sy < 0 || sx >= image_.width() || sy >= image_.height()) return {};
        return image_.pixelColor(sx, sy);
    }
    bool is(int x, int y, const QColor& want) const {
        const QColor got = at(x, y);
        return got.isValid() && std::abs(got.red() - want.red()) <= 2 &&
               std::abs(got.green() - want.green()) <= 2 && std::abs(got.blue() - want.blue()) <= 2;
    }
    // First y at or below `from` in column x whose colour is not `colour`.
    int end_down(int x, int from, const QColor& colour) const {
        int y = from;
        while (y < 740 && is(x, y, colour)) ++y;
        return y;
    }
    // First x at or right of `from` in row y whose colour is not `colour`.
    int end_right(int from, int y, const QColor& colour) const {
        int x = from;
        while (x < 880 && is(x, y, colour)) ++x;
        return x;
    }

    void expect(const char* area, int x, int y, const QColor& want) {
        if (is(x, y, want)) return;
        const QColor got = at(x, y);
        std::printf("%s: pixel (%d, %d) of the window is %s, expected %s\n", area, x, y,
                    got.isValid() ? qPrintable(got.name().toUpper()) : "off-screen",
                    qPrintable(want.name().toUpper()));
        ++failures;
    }
    void expect_not(const char* area, int x, int y, const QColor& unwanted) {
        if (!is(x, y, unwanted)) return;
        std::printf("%s: pixel (%d, %d) of the window is %s\n", area, x, y,
                    qPrintable(unwanted.name().toUpper()));
        ++failures;
    }
    void expect_range(const char* what, int value, int low, int high) {
        if (value >= low && value <= high) return;
        std::printf("%s is %d, expected %d..%d\n", what, value, low, high);
        ++failures;
    }

    int failures = 0;

private:
    QImage image_;
    int x0_, y0_;
};

int check_colours(const char* file, int x0, int y0) {
    QImage image;
    if (!image.load(QString::fromLocal8Bit(file))) {
        std::fprintf(stderr, "cannot read the screenshot %s\n", file);
        return 2;
    }
    // The buttons' fills: the accent and the danger red a shade darker, so
    // that their white texts read well.
    const QColor black("#000000"), panel("#1C1C1E"), accent("#006EFE"), danger("#E22E2F");
    Shot shot(image.convertToFormat(QImage::Format_RGB32), x0, y0);

    // Top bar: black across the full width, as tall as its title or button
    // with their margins (62 px at least for the 42 px button).
    const int bar = shot.end_down(400, 0, black);
    shot.expect_range("height of the top bar", bar, 62, 100);
    for (int x : {2, 400, 640, 877}) {
        shot.expect("top bar", x, 2, black);
        shot.expect("top bar", x, bar - 3, black);
    }

    // "Создать": 110 x 42, then 6 px on, "▾": 42 x 42 at the bar's right end,
    // 20 px in, both centred vertically.
    const int mid = bar / 2;
    for (auto [x, y] : {std::pair{708, mid}, {806, mid}, {757, mid - 17}, {757, mid + 17}})
        shot.expect("create_btn", x, y, accent);
    shot.expect("left of create_btn", 696, mid, black);
    shot.expect("above create_btn", 757, mid - 26, black);
    shot.expect("between create_btn and create_more_btn", 815, mid, black);
    for (auto [x, y] : {std::pair{824, mid}, {854, mid}, {839, mid - 17}, {839, mid + 17}})
        shot.expect("create_more_btn", x, y, accent);
    shot.expect("right of create_more_btn", 866, mid, black);

    // Address strip: 20 px from the sides, 12 px below the bar.
    const int strip_top = bar + 12;
    const int strip_bottom = shot.end_down(500, strip_top + 2, panel);
    // The address on one row, keeping it and its use of the quota on another.
    shot.expect_range("height of the address strip", strip_bottom - strip_top, 40, 110);
    for (auto [x, y] : {std::pair{24, strip_top + 20},
                        {500, strip_top + 2},
                        {650, strip_bottom - 3},
                        {856, strip_top + 20}})
        shot.expect("email_frame", x, y, panel);
    shot.expect_not("left of email_frame", 16, strip_top + 20, panel);
    shot.expect_not("below email_frame", 500, strip_bottom + 5, panel);

    // The two panels side by side below the strip, 10 px lower, 20 px gap.
    const int panes_top = strip_bottom + 10;
    // Edges are found away from the rounded corners, the header and the
    // words of the empty list, which say what to do.
    const int panes_bottom = shot.end_down(855, panes_top + 100, panel);
    shot.expect_range("bottom of the panels", panes_bottom, 640, 720);
    const int left_right = shot.end_right(40, panes_bottom - 40, panel);
    shot.expect_range("right edge of left_frame", left_right, 200, 640);
    const int right_left = left_right + 20;
    for (int y : {panes_top + 20, (panes_top + panes_bottom) / 2, panes_bottom - 20}) {
        shot.expect("left_frame", 24, y, panel);
        shot.expect("right_frame", 855, y, panel);
    }
    shot.expect("left_frame", left_right - 30, panes_bottom - 3, panel);
    shot.expect("right_frame", right_left + 30, panes_top + 3, panel);
    shot.expect("right_frame", 830, panes_top + 3, panel);
    shot.expect_not("gap between the panels", left_right + 10, panes_top + 100, panel);
    shot.expect_range("width of right_frame", 860 - right_left, 200, 640);

    // "Очистить": as wide as its word (80 px or more) and 36 high, the last of
    // the inbox header's buttons, 4 px from the header's end, which is 12 px
    // inside the panel; under the heading, which starts 14 px below the
    // panel's top, on the buttons' first or second line.
    const int clear_right = left_right - 12 - 4;
    // Its top and bottom edges, down and up a column clear of its rounded
    // corners (the text may cross that column in between).
    const int column = clear_right - 12;
    int clear_top = panes_top + 14;
    while (clear_top < 740 && !shot.is(column, clear_top, danger)) ++clear_top;
    shot.expect_range("top of clear_all_btn below the panel's top", clear_top - panes_top, 14 + 20, 14 + 110);
    int clear_bottom = clear_top + 60;
    while (clear_bottom > clear_top && !shot.is(column, clear_bottom, danger)) --clear_bottom;
    const int clear_mid = (clear_top + clear_bottom) / 2;
    shot.expect_range("height of clear_all_btn", clear_bottom - clear_top + 1, 34, 38);
    for (auto [x, y] : {std::pair{clear_right - 5, clear_mid},
                        {clear_right - 79, clear_mid},
                        {clear_right - 50, clear_mid - 14},
                        {clear_right - 50, clear_mid + 14}})
        shot.expect("clear_all_btn", x, y, danger);
    // The heading's line above the buttons is the panel's, but for its text.
    shot.expect("left of the inbox heading's line", clear_right - 5, panes_top + 16, panel);
    shot.expect("right of clear_all_btn", clear_right + 4, clear_mid, panel);
    if (shot.failures != 0)
        std::printf(
            "measured: top bar 0..%d, address strip %d..%d, panels %d..%d, "
            "left_frame 20..%d, right_frame %d..860\n",
            bar, strip_top, strip_bottom, panes_top, panes_bottom, left_right, right_left);
    return shot.failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "close") == 0) return send_close(argv[2]);
    if (argc == 5 && std::strcmp(argv[1], "colours") == 0)
        return check_colours(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    std::fprintf(stderr,
                 "usage: %s close <window id>\n"
                 "       %s colours <screenshot.png> <window x> <window y>\n",
                 argv[0], argv[0]);
    return 2;
}
