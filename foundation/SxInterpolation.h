#pragma once
// The resampling method that scalers, resizers and drawing through transforms take as an int.

/** Values of SxInterpolation. The colour image and the mask read some of them differently:

    | value | colour image                       | mask                 |
    |-------|------------------------------------|----------------------|
    | 0     | nearest                            | nearest              |
    | 1     | bilinear                           | bilinear             |
    | 2     | bilinear                           | bicubic              |
    | 3     | area average                       | area average         |
    | 4     | bilinear when the destination is wider than the source, else area average     |
    | 5     | bilinear                           | nothing is drawn     |
    | 50    | resize only: the new buffer stays zero, nothing is resampled              |

    Any other value draws nothing.
*/
using SxInterpolation = int;

namespace SxInterpolationMethod
{
enum : int
{
    nearest = 0,
    bilinear = 1,
    bicubic = 2,
    areaAverage = 3,
    automatic = 4,
    colourBilinear = 5,
    noResample = 50
};
}
