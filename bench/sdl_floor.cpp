// The floor of a waiting window: a minimal SDL2 program with a window of
// 640 x 480 times SCALE, its picture of 640 x 480 drawn scaled by that whole
// factor, that draws a new picture once a second and otherwise waits for
// events. Ends on its window's close or after SECONDS (default 60).
//   bench_sdl_floor [SECONDS [SCALE]]
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    const Uint32 seconds = argc > 1 ? static_cast<Uint32>(std::atoi(argv[1])) : 60;
    const int scale = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    constexpr int w = 640, h = 480;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window =
        SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w * scale, h * scale, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_Texture* texture =
        renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h)
                 : nullptr;
    if (!texture) return 1;
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    SDL_RenderSetLogicalSize(renderer, w, h);
    SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
    const Uint32 start = SDL_GetTicks();
    for (Uint32 frame = 0;; ++frame) {
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = 0xFF000000u | ((frame + i / w) * 0x010101u);
        SDL_UpdateTexture(texture, nullptr, pixels.data(), w * 4);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        const Uint32 next = start + (frame + 1) * 1000;
        for (Uint32 now = SDL_GetTicks(); now < next; now = SDL_GetTicks()) {
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, static_cast<int>(next - now)) && event.type == SDL_QUIT)
                return 0;
        }
        if (SDL_GetTicks() - start >= seconds * 1000) return 0;
    }
}
