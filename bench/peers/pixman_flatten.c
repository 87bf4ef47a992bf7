/* Flattens the benchmark's stack with pixman and times the compositing alone.
 *
 * usage: pixman_flatten WIDTH HEIGHT RUNS OUT.ppm MODE:FILE.rgba ...   (bottom layer first)
 *
 * Each FILE.rgba holds WIDTH x HEIGHT unpremultiplied 8-bit RGBA pixels. Loading and the
 * conversion to pixman's premultiplied a8r8g8b8 happen before the clock starts; one timed run
 * copies the bottom layer into an x8r8g8b8 target and composites every other layer onto it with
 * its operator. Prints {"median_ms": M, "runs": N, "threads": 1} and writes the last result.
 */
#include <pixman.h>

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

struct layer {
    pixman_op_t op;
    pixman_image_t *image;
    uint32_t *pixels;
};

static void fail(const char *what, const char *detail)
{
    fprintf(stderr, "pixman_flatten: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
    exit(1);
}

static pixman_op_t op_named(const char *name)
{
    if (strcmp(name, "normal") == 0)
        return PIXMAN_OP_OVER;
    if (strcmp(name, "multiply") == 0)
        return PIXMAN_OP_MULTIPLY;
    if (strcmp(name, "screen") == 0)
        return PIXMAN_OP_SCREEN;
    if (strcmp(name, "overlay") == 0)
        return PIXMAN_OP_OVERLAY;
    fail("unknown mode (normal, multiply, screen or overlay expected)", name);
    return PIXMAN_OP_CLEAR;
}

/* Reads one raw RGBA file into premultiplied native-endian ARGB; a layer that is opaque
 * everywhere is handed to pixman as x8r8g8b8, as a composer would know from its file. */
static struct layer load_layer(const char *argument, int width, int height)
{
    char mode[32];
    const char *colon = strchr(argument, ':');
    if (!colon || colon - argument >= (long)sizeof mode)
        fail("a layer is given as MODE:FILE", argument);
    memcpy(mode, argument, (size_t)(colon - argument));
    mode[colon - argument] = '\0';

    const size_t count = (size_t)width * (size_t)height;
    unsigned char *rgba = malloc(count * 4);
    uint32_t *pixels = malloc(count * 4);
    if (!rgba || !pixels)
        fail("out of memory", NULL);
    FILE *file = fopen(colon + 1, "rb");
    if (!file)
        fail(colon + 1, strerror(errno));
    if (fread(rgba, 4, count, file) != count)
        fail("the file is shorter than WIDTH x HEIGHT RGBA pixels", colon + 1);
    fclose(file);

    int opaque = 1;
    for (size_t i = 0; i < count; ++i) {
        const unsigned a = rgba[4 * i + 3];
        /* (c * a + 127) / 255: the rounding pixman's own premultiply uses. */
        const unsigned r = (rgba[4 * i] * a + 127) / 255, g = (rgba[4 * i + 1] * a + 127) / 255,
                       b = (rgba[4 * i + 2] * a + 127) / 255;
        pixels[i] = a << 24 | r << 16 | g << 8 | b;
        opaque &= a == 255;
    }
    free(rgba);
    struct layer layer = {op_named(mode), NULL, pixels};
    layer.image = pixman_image_create_bits(opaque ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8, width, height, pixels,
                                           width * 4);
    if (!layer.image)
        fail("pixman cannot make the picture", colon + 1);
    return layer;
}

static double now_ms(void)
{
    struct timespec time;
    clock_gettime(CLOCK_MONOTONIC, &time);
    return time.tv_sec * 1e3 + time.tv_nsec / 1e6;
}

static int by_value(const void *a, const void *b)
{
    const double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

static void write_ppm(const char *name, const uint32_t *pixels, int width, int height)
{
    FILE *file = fopen(name, "wb");
    if (!file)
        fail(name, strerror(errno));
    fprintf(file, "P6\n%d %d\n255\n", width, height);
    unsigned char *row = malloc((size_t)width * 3);
    if (!row)
        fail("out of memory", NULL);
    for (int y = 0; y < height; ++y) {
        const uint32_t *source = pixels + (size_t)y * (size_t)width;
        for (int x = 0; x < width; ++x) {
            row[3 * x] = (unsigned char)(source[x] >> 16);
            row[3 * x + 1] = (unsigned char)(source[x] >> 8);
            row[3 * x + 2] = (unsigned char)source[x];
        }
        if (fwrite(row, 3, (size_t)width, file) != (size_t)width)
            fail(name, strerror(errno));
    }
    free(row);
    if (fclose(file) != 0)
        fail(name, strerror(errno));
}

int main(int argc, char **argv)
{
    if (argc < 6)
        fail("usage: pixman_flatten WIDTH HEIGHT RUNS OUT.ppm MODE:FILE.rgba ...", NULL);
    const int width = atoi(argv[1]), height = atoi(argv[2]), runs = atoi(argv[3]);
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767 || runs <= 0)
        fail("WIDTH, HEIGHT and RUNS must be positive (sides up to 32767)", NULL);
    const int count = argc - 5;
    struct layer *layers = calloc((size_t)count, sizeof *layers);
    uint32_t *target_pixels = malloc((size_t)width * (size_t)height * 4);
    double *times = malloc((size_t)runs * sizeof *times);
    if (!layers || !target_pixels || !times)
        fail("out of memory", NULL);
    for (int i = 0; i < count; ++i)
        layers[i] = load_layer(argv[5 + i], width, height);
    pixman_image_t *target =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, target_pixels, width * 4);
    if (!target)
        fail("pixman cannot make the target picture", NULL);

    for (int run = -1; run < runs; ++run) { /* run -1 warms up caches and pixman's tables */
        const double start = now_ms();
        for (int i = 0; i < count; ++i)
            pixman_image_composite32(i == 0 ? PIXMAN_OP_SRC : layers[i].op, layers[i].image, NULL, target, 0, 0, 0, 0,
                                     0, 0, width, height);
        if (run >= 0)
            times[run] = now_ms() - start;
    }
    qsort(times, (size_t)runs, sizeof *times, by_value);
    printf("{\"median_ms\": %.3f, \"runs\": %d, \"threads\": 1}\n", times[runs / 2], runs);
    write_ppm(argv[4], target_pixels, width, height);

    pixman_image_unref(target);
    for (int i = 0; i < count; ++i) {
        pixman_image_unref(layers[i].image);
        free(layers[i].pixels);
    }
    free(layers);
    free(target_pixels);
    free(times);
    return 0;
}
