# Decodes a written file with Pillow, an encoder-independent reader: prints
# "FORMAT MODE WIDTH HEIGHT FRAMES" and each frame's raw bytes to OUT.<n>.
import sys

from PIL import Image

path, out = sys.argv[1:3]
picture = Image.open(path)
frames = getattr(picture, "n_frames", 1)
print(picture.format, picture.mode, picture.size[0], picture.size[1], frames)
for index in range(frames):
    picture.seek(index)
    picture.load()
    with open(f"{out}.{index}", "wb") as raw:
        raw.write(picture.tobytes())
