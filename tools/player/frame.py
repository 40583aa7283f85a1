"""Where the game's 512 x 384 frame lies in a view (a window's client area,
a page's viewport, a full screen): the largest rectangle of its shape,
centred, bars beside it. Positions are frame pixels; a point aimed at is the
centre of a frame pixel."""
import struct

WIDTH = 512
HEIGHT = 384


class Placement:
    def __init__(self, left, top, scale):
        self.left, self.top, self.scale = left, top, scale

    def __iter__(self):
        return iter((self.left, self.top, self.scale))

    def __getitem__(self, i):
        return (self.left, self.top, self.scale)[i]

    def __repr__(self):
        return '(%.1f, %.1f) x%.3f' % (self.left, self.top, self.scale)

    def to_view(self, x, y):
        """The view position of the centre of frame pixel (x, y)."""
        return self.left + (x + 0.5) * self.scale, self.top + (y + 0.5) * self.scale

    def to_frame(self, vx, vy):
        """The frame position of view position (vx, vy)."""
        return (vx - self.left) / self.scale, (vy - self.top) / self.scale

    def rect(self):
        """The frame's rectangle in the view, whole pixels: left, top, width, height."""
        return int(self.left), int(self.top), int(WIDTH * self.scale), int(HEIGHT * self.scale)


def fitted(view_width, view_height):
    """The frame's placement in a view of that size."""
    s = min(view_width / WIDTH, view_height / HEIGHT)
    return Placement((view_width - WIDTH * s) / 2, (view_height - HEIGHT * s) / 2, s)


def f32(value):
    return struct.unpack('f', struct.pack('f', value))[0]


def presented(view_width, view_height, width=WIDTH, height=HEIGHT):
    """The rectangle the game itself presents the frame in (single precision,
    cut to whole pixels, as the renderer works it out): left, top, width, height."""
    s = min(f32(f32(view_width) / width), f32(f32(view_height) / height))
    w = f32(width * s)
    h = f32(height * s)
    return int(f32(f32(view_width - w) * 0.5)), int(f32(f32(view_height - h) * 0.5)), int(w), int(h)


def cursor_pixel(cursor):
    """The frame position of the game's cursor (-1…1 across, 1…-1 down)."""
    return (cursor[0] + 1) * WIDTH / 2, (1 - cursor[1]) * HEIGHT / 2
