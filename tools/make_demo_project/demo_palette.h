// Entry numbers of the demo's common palette, shared by the palette and the
// stages that place its entries.
#pragma once

namespace demo {

enum PaletteBlock { kPalGround = 1, kPalGrass, kPalBrick, kPalPlatform, kPalSpikes, kPalStone, kPalFlagPole, kPalBush,
                    kPalCloud, kPalBlockCount };
enum PaletteChara { kPalHero = 1, kPalWalker, kPalHopper, kPalShooter, kPalGuide, kPalCharaCount };
enum PaletteItem { kPalCoin = 1, kPalHeart, kPalGoal, kPalItemCount };

}  // namespace demo
