/* Limiter library: an oversampled look-ahead peak limiter with an optional three-band mode and
   a gain-reduction meter (PKL_Limiter), and an output ceiling built from two true-peak
   clippers (PKL_OutputLimiter).

   Threads: the library has no threads and no locks. Calls on one object must not overlap,
   except PKL_Limiter_getGR_dB, which may run on another thread while the owner processes.
   Buffers belong to the caller; input and output may be the same buffer. Processing never
   allocates; buffers are sized by the sample-rate and parameter calls. No function reports
   an error.

   Calling order: Create; setSampleRate; parameters; reset; then any number of process calls,
   parameter changes and meter reads; Destroy. After a change of sample rate, oversampling
   factor or speed, call reset before the next block. */

#ifndef PKL_LIBRARY_H
#define PKL_LIBRARY_H

#include <stdint.h>

#ifndef __cplusplus
 #include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PKL_Limiter PKL_Limiter;
typedef struct PKL_OutputLimiter PKL_OutputLimiter;

/* Parameters of PKL_Limiter_setParamValue; every value is passed as a double. */
typedef enum PKL_Limiter_Param
{
    PKL_Limiter_Param_BandMode = 0,     /* truncated: 0 wideband, hold stage's own release;
                                           1 wideband, three release stages; 2 three bands;
                                           any other value behaves as 1 */
    PKL_Limiter_Param_Threshold = 1,    /* dB */
    PKL_Limiter_Param_Knee = 2,         /* dB, at least 0 */
    PKL_Limiter_Param_Speed = 3,        /* factor, at least 1: scales hold and window times */
    PKL_Limiter_Param_Release = 4,      /* ms; 0 (or less) makes the release stages pass through */
    PKL_Limiter_Param_MidBandTrim = 5,  /* dB: weights the mid band in the three-band detector */
    PKL_Limiter_Param_Hold = 6,         /* != 0: look-ahead hold; 0: plain delay of signal and gain */
    PKL_Limiter_Param_MidSide = 7,      /* != 0: stereo entries limit mid and side */
    PKL_Limiter_Param_SideOffset = 8,   /* dB added to the side channel's threshold with mid/side on */
    PKL_Limiter_Param_DryMix = 9,       /* fraction of the delayed dry signal in the output */
    PKL_Limiter_Param_Oversampling = 10 /* truncated: 1, 2 or 4; any other value counts as 1 */
} PKL_Limiter_Param;

typedef enum PKL_OutputLimiter_Param
{
    PKL_OutputLimiter_Param_InputGain = 0, /* dB */
    PKL_OutputLimiter_Param_TruePeak = 1,  /* != 0: true-peak limiting; 0: plain clipping */
    PKL_OutputLimiter_Param_Threshold = 2  /* ceiling in dB; exactly 0 dB becomes -0.01 dB */
} PKL_OutputLimiter_Param;

/*--------------------------------------------------------------------------------------------*/
/* Peak limiter */

/* A new limiter, ready for 44.1 kHz with every parameter unset. */
PKL_Limiter* PKL_Limiter_Create (void);
/* Destroys the limiter; null does nothing. */
void PKL_Limiter_Destroy (PKL_Limiter* limiter);
/* Re-derives every setting for the rate (Hz); a rate that is not above 0 and at most 10 MHz is
   ignored. Call PKL_Limiter_reset before the next block. */
void PKL_Limiter_setSampleRate (PKL_Limiter* limiter, double sampleRate);
/* Sets one parameter; settings are recomputed only where a value changed. A parameter outside
   the enumeration changes nothing. */
void PKL_Limiter_setParamValue (PKL_Limiter* limiter, PKL_Limiter_Param param, double value);
/* Applies all eleven values at once, group by group; used by the two calls above. */
void PKL_Limiter_setParams_internal (PKL_Limiter* limiter, int bandMode, double thresholdDb, double kneeDb,
                                     double speed, double releaseMs, double midBandTrimDb, bool hold,
                                     bool midSide, double sideOffsetDb, double dryMix, int oversampling);
/* Clears every signal state to no reduction; parameters and lengths stay. */
void PKL_Limiter_reset (PKL_Limiter* limiter);
/* Latency in samples at the base rate (also the delay of the dry signal). */
int PKL_Limiter_getLatency (const PKL_Limiter* limiter);
/* Limits a stereo block. Lines holding a sample of magnitude 1e5 or more, an infinity or a
   NaN are silenced. */
void PKL_Limiter_processSamplesStereo (PKL_Limiter* limiter, const double* inLeft, const double* inRight,
                                       double* outLeft, double* outRight, uint32_t numSamples);
void PKL_Limiter_processSamplesStereo_float (PKL_Limiter* limiter, const float* inLeft, const float* inRight,
                                             float* outLeft, float* outRight, uint32_t numSamples);
/* Limits one channel with the limiter's one-channel set; no range guard. */
void PKL_Limiter_processSamplesMono (PKL_Limiter* limiter, const double* input, double* output, uint32_t numSamples);
void PKL_Limiter_processSamplesMono_float (PKL_Limiter* limiter, const float* input, float* output, uint32_t numSamples);
/* Metered gain in dB: 0 without reduction, negative while limiting, -200 at the floor.
   The one call that may run on another thread while the limiter processes. */
double PKL_Limiter_getGR_dB (PKL_Limiter* limiter);

/*--------------------------------------------------------------------------------------------*/
/* Output limiter */

/* A new output limiter, ready for 44.1 kHz: ceiling 0 dB, plain clipping, input gain 0 dB. */
PKL_OutputLimiter* PKL_OutputLimiter_Create (void);
/* Destroys the output limiter; null does nothing. */
void PKL_OutputLimiter_Destroy (PKL_OutputLimiter* limiter);
/* Sizes both clippers for the rate (Hz); a rate that is not above 0 and at most 10 MHz is
   ignored. Call PKL_OutputLimiter_reset before the next block. */
void PKL_OutputLimiter_setSampleRate (PKL_OutputLimiter* limiter, double sampleRate);
/* Sets one parameter; values outside the enumeration are ignored. */
void PKL_OutputLimiter_setParamValue (PKL_OutputLimiter* limiter, PKL_OutputLimiter_Param param, double value);
void PKL_OutputLimiter_reset (PKL_OutputLimiter* limiter);
/* Latency in samples (the same for both channels). */
int PKL_OutputLimiter_getLatency (const PKL_OutputLimiter* limiter);
/* Limits a stereo block, each channel through its own clipper. Lines holding a sample of
   magnitude 1e5 or more, an infinity or a NaN are silenced. */
void PKL_OutputLimiter_processSamplesStereo (PKL_OutputLimiter* limiter, const double* inLeft, const double* inRight,
                                             double* outLeft, double* outRight, uint32_t numSamples);
void PKL_OutputLimiter_processSamplesStereo_float (PKL_OutputLimiter* limiter, const float* inLeft, const float* inRight,
                                                   float* outLeft, float* outRight, uint32_t numSamples);
/* One channel through the left clipper; no range guard. */
void PKL_OutputLimiter_processSamplesMono (PKL_OutputLimiter* limiter, const double* input, double* output, uint32_t numSamples);
void PKL_OutputLimiter_processSamplesMono_float (PKL_OutputLimiter* limiter, const float* input, float* output, uint32_t numSamples);

#ifdef __cplusplus
}
#endif

#endif /* PKL_LIBRARY_H */
