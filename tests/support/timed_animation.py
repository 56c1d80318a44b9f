"""The animation the tests play: three frames of 40 x 30 of different colours shown for 100,
200 and 300 ms, the second transparent on its left half and cleared to the background after it,
the third covering only the bottom right quarter; and what a browser shows of each frame."""
import pictures

WIDTH, HEIGHT = 40, 30
DELAYS = (100, 200, 300)
RED, GREEN, BLUE = (255, 0, 0), (0, 255, 0), (0, 0, 255)
# What each frame shows in the four quarters (top left, top right, bottom left, bottom right);
# None where nothing covers: the page's background shows.
SHOWN = ((RED, RED, RED, RED), (RED, GREEN, RED, GREEN), (None, None, None, BLUE))


def write(path):
    half = [0 if x < WIDTH // 2 else 2 for y in range(HEIGHT) for x in range(WIDTH)]
    pictures.write_gif(path, WIDTH, HEIGHT, [(0, 0, 0), RED, GREEN, BLUE], [
        dict(left=0, top=0, width=WIDTH, height=HEIGHT, indices=[1] * (WIDTH * HEIGHT),
             delay=DELAYS[0], disposal=1),
        dict(left=0, top=0, width=WIDTH, height=HEIGHT, indices=half, delay=DELAYS[1],
             disposal=2, transparent=0),
        dict(left=WIDTH // 2, top=HEIGHT // 2, width=WIDTH // 2, height=HEIGHT // 2,
             indices=[3] * (WIDTH * HEIGHT // 4), delay=DELAYS[2], disposal=1),
    ])
