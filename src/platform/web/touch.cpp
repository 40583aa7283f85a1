// The pointer on a phone or tablet, and the mouse and pen beside it, through
// the page's Pointer Events; the full-screen control for a screen without
// keys; the page held still under a finger.
//
// A mouse or a pen is the window's mouse: its moves move the cursor, a press
// of its main button is a left press. A finger is the cursor from the moment
// it touches until it lifts; a short touch that barely moved (a tap) is one
// left press at that point. While one finger steers, a tap of any other
// finger is a press too, the cursor staying with the steering finger, so one
// thumb steers and the other tackles. Browsers let a touch start the sound
// only when it ends, so the gesture that starts the sound is a finger's lift
// (a mouse's press); that gesture is the browser's, not the game's.
//
// With a coarse pointer and no fine one among the page's inputs (a phone, a
// tablet without a mouse) the game is played by touch, and its screens say "tap"; the browser
// tells when that changes (a mouse plugged in).
//
// The full-screen control sits in a corner of the black area beside or above
// the picture, never over it, where the page's layout puts it (layout.js);
// where there is no room or no full screen (iPhone), it is hidden. In full screen
// the page asks for landscape; browsers that cannot lock the orientation
// keep turning the picture, which keeps its shape either way.
//   Implements: the page's pointer events and the full-screen control.
//   Cannot: tell a stylus's pressure or more than one steering finger.
//   Depends on: emscripten/html5.h, EM_JS.
#include <emscripten/emscripten.h>

#include "web.h"

namespace {

EM_JS(void, jsListenPointer, (int on), {
    const page = Module.koloPointer || (Module.koloPointer = {});
    if (!on) {
        if (page.remove) {
            page.remove();
        }
        page.remove = null;
        return;
    }
    // A tap: shorter than this, and moved less than this many CSS pixels.
    const TAP_MS = 500;
    const TAP_PX = 12;
    const fingers = new Map();
    let steering = null;
    const control = document.getElementById('fullscreen');
    const onControl = (e) => control && control.contains(e.target);

    // A mouse's or pen's main button; also pressed while another is held,
    // which the browser tells as a move.
    const press = (e) => {
        if (e.button == 0 && (e.buttons & 1)) {
            _kolo_web_pointer_moved(e.clientX, e.clientY);
            if (!_kolo_web_gesture()) {
                _kolo_web_pressed();
            }
        }
    };
    const down = (e) => {
        if (onControl(e)) {
            return;
        }
        if (e.pointerType != 'touch') {
            press(e);
            return;
        }
        fingers.set(e.pointerId, {x: e.clientX, y: e.clientY, t: e.timeStamp, far: false});
        if (steering === null) {
            steering = e.pointerId;
            _kolo_web_pointer_moved(e.clientX, e.clientY);
        }
    };
    const move = (e) => {
        if (e.pointerType != 'touch') {
            _kolo_web_pointer_moved(e.clientX, e.clientY);
            if (!onControl(e)) {
                press(e);
            }
            return;
        }
        const finger = fingers.get(e.pointerId);
        if (!finger) {
            return;
        }
        if (Math.hypot(e.clientX - finger.x, e.clientY - finger.y) > TAP_PX) {
            finger.far = true;
        }
        if (e.pointerId === steering) {
            _kolo_web_pointer_moved(e.clientX, e.clientY);
        }
    };
    const up = (e) => {
        if (e.pointerType == 'mouse') {
            return;
        }
        // Also a pen's lift: some browsers let only that start the sound.
        const sound = _kolo_web_gesture();
        const finger = fingers.get(e.pointerId);
        if (e.pointerType != 'touch' || !finger) {
            return;
        }
        fingers.delete(e.pointerId);
        if (e.pointerId === steering) {
            steering = null;
        }
        if (!sound && !finger.far && e.timeStamp - finger.t < TAP_MS) {
            _kolo_web_pressed();
        }
    };
    const cancel = (e) => {
        fingers.delete(e.pointerId);
        if (e.pointerId === steering) {
            steering = null;
        }
    };
    // Nothing of the page moves or pops up under a finger (touch-action in
    // the page's style does most of it; these are for browsers without it).
    const hold = (e) => e.preventDefault();

    const toggle = () => {
        if (document.fullscreenElement) {
            document.exitFullscreen().catch((e) => console.log('full screen could not be left: ' + e.message));
        } else {
            document.documentElement.requestFullscreen().catch((e) => console.log('full screen refused: ' + e.message));
        }
    };
    const turned = () => {
        if (control) {
            control.classList.toggle('on', !!document.fullscreenElement);
        }
        if (document.fullscreenElement && screen.orientation && screen.orientation.lock) {
            screen.orientation.lock('landscape').catch(() => {});
        }
    };
    // A page with no pointer at all (a headless browser) keeps the mouse's words.
    const fine = matchMedia('(any-pointer: fine)');
    const coarse = matchMedia('(any-pointer: coarse)');
    const told = () => _kolo_web_touch_input(coarse.matches && !fine.matches ? 1 : 0);
    told();

    const listeners = [
        [document, 'pointerdown', down], [document, 'pointermove', move], [document, 'pointerup', up],
        [document, 'pointercancel', cancel], [document, 'contextmenu', hold], [document, 'selectstart', hold],
        [document, 'dblclick', hold], [document, 'gesturestart', hold], [document, 'touchmove', hold],
        [document, 'fullscreenchange', turned],
    ];
    if (control) {
        listeners.push([control, 'click', toggle]);
    }
    if (fine.addEventListener) {
        listeners.push([fine, 'change', told], [coarse, 'change', told]);
    }
    // (Emscripten's JavaScript optimiser does not take destructuring here.)
    for (const l of listeners) {
        l[0].addEventListener(l[1], l[2], {passive: false});
    }
    page.remove = () => {
        for (const l of listeners) {
            l[0].removeEventListener(l[1], l[2], {passive: false});
        }
    };
});

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void kolo_web_pointer_moved(float x, float y)
{
    movePointer(x, y);
}

EMSCRIPTEN_KEEPALIVE void kolo_web_pressed()
{
    pressLeftButton();
}

EMSCRIPTEN_KEEPALIVE void kolo_web_touch_input(int on)
{
    setTouchInput(on != 0);
}

EMSCRIPTEN_KEEPALIVE int kolo_web_gesture()
{
    return startAudioOnGesture() ? 1 : 0;
}

}  // extern "C"

void listenPointer(bool on)
{
    jsListenPointer(on ? 1 : 0);
}
