// Music and sound effects, synthesized and encoded as Ogg Vorbis.
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "canvas.h"  // hash_u
#include "datagen.h"

namespace {

// Sample rate for both synthesis and the Vorbis stream, so a time in seconds becomes a sample
// index by multiplying by kRate.
const int kRate = 44100;
const double kTau = 6.283185307179586;

// Two equal-length float channels; every voice and effect mixes into it additively, so overlapping
// sounds simply sum until normalize rescales them.
struct Stereo {
    std::vector<float> l, r;
    explicit Stereo(size_t n = 0) : l(n, 0.0f), r(n, 0.0f) {}
    size_t size() const { return l.size(); }
    void add(size_t i, float v, float pan) {  // pan -1 left .. 1 right
        // Writes past the end are dropped, so a voice whose tail overruns the buffer is silently
        // cut rather than growing it.
        if (i >= l.size()) return;
        // Linear pan that keeps the near side at full gain: pan 0 gives 1.0 to both channels, pan
        // 0.5 gives left 0.5 and right 1.0.
        l[i] += v * (pan <= 0 ? 1.0f : 1.0f - pan);
        r[i] += v * (pan >= 0 ? 1.0f : 1.0f + pan);
    }
};

// ---------------------------------------------------------------- encoding

bool write_ogg(const std::string& path, const Stereo& s, float quality) {
    // Parent directories are created before opening, and any failure returns false before any
    // codec state exists.
    if (!make_parent_dirs(path)) return false;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "datagen: cannot write %s\n", path.c_str());
        return false;
    }
    vorbis_info vi;
    vorbis_info_init(&vi);
    // Stereo VBR at kRate with the caller's quality; on failure the file and info are released
    // before returning.
    if (vorbis_encode_init_vbr(&vi, 2, kRate, quality) != 0) {
        std::fclose(out);
        vorbis_info_clear(&vi);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "ENCODER", "datagen");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    // Fixed stream serial number, so the same input always produces byte-identical files.
    ogg_stream_init(&os, 0x5eed);
    ogg_packet header, header_comm, header_code;
    // The three Vorbis header packets must enter the stream before any audio packet.
    vorbis_analysis_headerout(&vd, &vc, &header, &header_comm, &header_code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &header_comm);
    ogg_stream_packetin(&os, &header_code);
    ogg_page og;
    bool ok = true;
    // Flushing here puts the headers on pages of their own, so audio starts on a fresh page; ok
    // gathers write failures while encoding still runs to the end.
    while (ogg_stream_flush(&os, &og) != 0) {
        ok &= std::fwrite(og.header, 1, og.header_len, out) == size_t(og.header_len);
        ok &= std::fwrite(og.body, 1, og.body_len, out) == size_t(og.body_len);
    }
    const size_t chunk = 4096;
    size_t pos = 0;
    bool eos = false;
    while (!eos) {
        // Frames are fed 4096 at a time; once pos reaches the end n is 0, and wrote(0) marks end
        // of stream, after which the loop keeps draining until the page carrying the end-of-stream
        // flag is written. An empty buffer signals the end on the first pass.
        size_t n = std::min(chunk, s.size() - pos);
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buf = vorbis_analysis_buffer(&vd, int(n));
            for (size_t i = 0; i < n; ++i) {
                // Samples are clamped to [-1, 1] before encoding.
                buf[0][i] = std::max(-1.0f, std::min(1.0f, s.l[pos + i]));
                buf[1][i] = std::max(-1.0f, std::min(1.0f, s.r[pos + i]));
            }
            vorbis_analysis_wrote(&vd, int(n));
            pos += n;
        }
        // Each analysed block becomes packets, and each packet is paged out as soon as full pages
        // are ready.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (!eos && ogg_stream_pageout(&os, &og) != 0) {
                    ok &= std::fwrite(og.header, 1, og.header_len, out) == size_t(og.header_len);
                    ok &= std::fwrite(og.body, 1, og.body_len, out) == size_t(og.body_len);
                    if (ogg_page_eos(&og)) eos = true;
                }
            }
        }
    }
    // Encoder state is released in the reverse order of its setup.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    // A failing fclose also marks the file as failed, since buffered data may not have reached
    // disk.
    ok &= std::fclose(out) == 0;
    if (!ok) std::fprintf(stderr, "datagen: write error on %s\n", path.c_str());
    return ok;
}

// ---------------------------------------------------------------- voices

double midi_hz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// Deterministic generator built on hash_u; the seed is multiplied by an odd constant and offset by
// 1, so seed 0 does not start from a zero state.
struct Rng {
    unsigned state;
    explicit Rng(unsigned seed) : state(seed * 2654435761U + 1) {}
    unsigned next() { state = hash_u(state + 0x9e3779b9U); return state; }
    // Uses a modulo, so n must be positive.
    int range(int n) { return int(next() % unsigned(n)); }
    // Takes the low 24 bits, giving a value in [0, 1] with both ends reachable.
    float unit() { return (next() & 0xFFFFFF) / float(0xFFFFFF); }
};

enum Wave { kSine, kTriangle, kSquare, kSaw, kPulse25, kBell, kPluck, kOrgan };

// phase is in cycles and may grow without bound; p is its fractional part, and t is the time since
// the note started, used only by the decaying FM voices.
float osc(Wave w, double phase, double t) {
    double p = phase - std::floor(phase);
    switch (w) {
    case kSine: return float(std::sin(kTau * p));
    case kTriangle: return float(p < 0.5 ? 4 * p - 1 : 3 - 4 * p);
    // The hard-edged waves are scaled to 0.6 while sine, triangle and organ peak near 1.
    case kSquare: return p < 0.5 ? 0.6f : -0.6f;
    case kPulse25: return p < 0.25 ? 0.6f : -0.6f;
    case kSaw: return float(2 * p - 1) * 0.6f;
    case kBell: {
        // The modulator runs at 3.5 times the pitch from the unwrapped phase, because that
        // non-integer ratio would jump if taken from p; its depth 2.2 fades by exp(-5t), so the
        // tone starts bright and settles to a sine.
        double mod = std::sin(kTau * phase * 3.5) * 2.2 * std::exp(-t * 5.0);
        return float(std::sin(kTau * p + mod));
    }
    case kPluck: {
        double mod = std::sin(kTau * phase * 2.0) * 1.4 * std::exp(-t * 9.0);
        return float(std::sin(kTau * p + mod));
    }
    // Harmonic weights 0.6 + 0.25 + 0.15 sum to 1, so the peak stays within 1.
    case kOrgan:
        return float(0.6 * std::sin(kTau * p) + 0.25 * std::sin(kTau * 2 * p) + 0.15 * std::sin(kTau * 3 * p));
    }
    return 0;
}

// Times are in seconds; sustain is a level from 0 to 1.
struct Env {
    double attack, decay, sustain, release;
};

// Renders one note into the buffer.
void note(Stereo& out, size_t start, double dur, double midi, Wave w, const Env& e, float vol, float pan,
          double vibrato = 0.0, double glide_from = 0.0) {
    double hz = midi_hz(midi);
    // The note lasts dur plus the release, so its tail overlaps whatever follows.
    size_t n = size_t((dur + e.release) * kRate);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        double a;
        // Linear rise over the attack, then a linear fall to the sustain level over the decay; for
        // example attack 0.01 gives a = 0.5 at t = 0.005.
        if (t < e.attack) a = t / e.attack;
        else if (t < e.attack + e.decay) a = 1 - (1 - e.sustain) * (t - e.attack) / e.decay;
        else a = e.sustain;
        // After dur, the current level is faded linearly to 0 over the release, whatever stage the
        // envelope had reached.
        if (t > dur) a *= std::max(0.0, 1 - (t - dur) / e.release);
        double f = hz;
        // For the first 50 ms pitch slides linearly in semitones from glide_from to midi; gliding
        // from 40 to 28, t = 0.025 sounds note 34.
        if (glide_from > 0 && t < 0.05) f = midi_hz(glide_from + (midi - glide_from) * t / 0.05);
        // Vibrato at 5.5 Hz starts after 150 ms; depth 0.004 swings the frequency by 0.4 percent.
        if (vibrato > 0 && t > 0.15) f *= 1 + vibrato * std::sin(kTau * 5.5 * t);
        // Phase is integrated from the per-sample frequency, so glides and vibrato never make the
        // waveform jump.
        phase += f / kRate;
        out.add(start + i, float(a) * vol * osc(w, phase, t), pan);
    }
}

// 0.25 s sine whose pitch drops from 155 Hz toward 45 Hz while its level decays by exp(-12t),
// centred.
void kick(Stereo& out, size_t start, float vol) {
    size_t n = size_t(0.25 * kRate);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        double f = 45 + 110 * std::exp(-t * 30);
        phase += f / kRate;
        out.add(start + i, float(std::sin(kTau * phase) * std::exp(-t * 12)) * vol, 0);
    }
}

// 0.18 s of noise smoothed by a one-pole lowpass (coefficient 0.5) plus a fast-fading 190 Hz tone;
// the same seed always gives the same hit.
void snare(Stereo& out, size_t start, float vol, unsigned seed) {
    size_t n = size_t(0.18 * kRate);
    Rng r(seed);
    float lp = 0;
    for (size_t i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        float noise = r.unit() * 2 - 1;
        lp += (noise - lp) * 0.5f;
        float tone = float(std::sin(kTau * 190 * t) * std::exp(-t * 30));
        out.add(start + i, (lp * float(std::exp(-t * 18)) * 0.8f + tone * 0.4f) * vol, 0.1f);
    }
}

// The first difference of white noise acts as a highpass.
void hat(Stereo& out, size_t start, float vol, unsigned seed, double len = 0.05) {
    size_t n = size_t(len * kRate);
    Rng r(seed);
    float prev = 0;
    for (size_t i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        float noise = r.unit() * 2 - 1;
        float hp = noise - prev;
        prev = noise;
        // The decay is scaled by length, so the default 0.05 s decays by exp(-60t) and a 0.3 s hat
        // by exp(-10t).
        out.add(start + i, hp * float(std::exp(-t * 60 / (len / 0.05))) * vol * 0.5f, -0.3f);
    }
}

// Simple stereo echo for space.
void echo(Stereo& s, double delay, float feedback, float mix) {
    // Each channel receives the other channel from d samples earlier at gain feedback times mix;
    // because the pass runs forward in place, echoes already added are echoed again, giving
    // ping-pong repeats that shrink by that gain each time (0.35 times 0.6 is 0.21).
    size_t d = size_t(delay * kRate);
    for (size_t i = d; i < s.size(); ++i) {
        s.l[i] += s.r[i - d] * feedback * mix;
        s.r[i] += s.l[i - d] * feedback * mix;
    }
}

void normalize(Stereo& s, float peak) {
    // Starting at 1e-6 keeps a silent buffer from dividing by zero.
    float m = 1e-6f;
    for (size_t i = 0; i < s.size(); ++i) m = std::max(m, std::max(std::fabs(s.l[i]), std::fabs(s.r[i])));
    // Scales both channels so the largest absolute sample equals peak.
    float k = peak / m;
    for (size_t i = 0; i < s.size(); ++i) { s.l[i] *= k; s.r[i] *= k; }
}

// ---------------------------------------------------------------- songs

struct Song {
    const char* file;
    // The melody degrees start at this note, and 7 sounds an octave above it.
    int root;            // midi note of the key's tonic (bass octave + 24 for melody)
    bool minor;
    double bpm;
    // Rows are picked by section kind (A, A', B, A''), and each row is cycled over a section's
    // bars.
    std::vector<std::vector<int>> chords;  // scale degrees (0-based) of each bar's chord root, cycled
    Wave lead, pad, arp;
    // Higher levels add bass notes, kicks, snares and hats; 0 also thins the arpeggio to quarters.
    int drums;           // 0 none .. 3 driving
    unsigned seed;
    // Fraction of a half-beat by which off-beat eighths are delayed; melody off-sixteenths move by
    // half that amount.
    double swing;
};

const int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
const int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};

int degree_to_semi(int degree, bool minor) {
    // Floor division by 7 that also holds for negatives, so degree -1 is octave -1, step 6, giving
    // -1 semitone in major; degree 9 in major gives 12 + 4 = 16.
    int oct = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
    int d = degree - oct * 7;
    return oct * 12 + (minor ? kMinor[d] : kMajor[d]);
}

Stereo render_song(const Song& s) {
    double beat = 60.0 / s.bpm;
    double bar = beat * 4;
    // Enough whole bars to reach at least 31 s, rounded up to a multiple of four; at 112 bpm a bar
    // is 2.143 s, 31 s needs 15 bars, so 16 bars make a 34.3 s loop.
    int bars = int(std::ceil(31.0 / bar));
    bars = (bars + 3) / 4 * 4;
    double total = bars * bar;
    size_t loop = size_t(total * kRate);
    // Three extra seconds hold release and echo tails, which are folded back into the loop at the
    // end.
    Stereo buf(loop + size_t(3.0 * kRate));
    Rng rng(s.seed);

    // Form: four-bar sections, A first and A'' last, A' and B between.
    // Section kinds: 0 A, 1 A', 2 B, 3 A''; each has its row of chords.
    int sections = bars / 4;
    std::vector<int> form;
    // Four sections give 0, 1, 2, 3; three (92 bpm, 12 bars) give 0, 2, 3; five (144 bpm, 20 bars)
    // give 0, 1, 2, 1, 3.
    for (int k = 0; k < sections; ++k) {
        if (k == 0) form.push_back(0);
        else if (k == sections - 1) form.push_back(3);
        else form.push_back(k % 2 ? (sections > 3 ? 1 : 2) : 2);
    }
    std::vector<int> prog;
    for (int b = 0; b < bars; ++b) {
        // Each bar takes its chord degree from the row of its section kind, both indices wrapping
        // by modulo.
        const std::vector<int>& phrase = s.chords[size_t(form[b / 4]) % s.chords.size()];
        prog.push_back(phrase[b % phrase.size()]);
    }
    // Melodies: A and B are made once; A' and A'' are A with other endings.
    struct MNote {
        int pos;     // in sixteenths from the section's start
        int len;
        int degree;  // scale degree from the tonic; -100 = rest
    };
    // Every rhythm and ending totals 16 sixteenths, so each bar of notes stays aligned to the bar
    // grid.
    static const std::vector<std::vector<int>> rhythms = {
        {4, 4, 4, 4}, {2, 2, 4, 4, 4}, {6, 2, 4, 4}, {4, 2, 2, 8}, {8, 4, 4}, {2, 2, 2, 2, 4, 4}, {3, 3, 2, 4, 4}};
    static const std::vector<std::vector<int>> endings = {{8, 8}, {4, 4, 8}, {12, 4}, {2, 2, 4, 8}};
    // Searches root, third and fifth of the chord over four octaves, limited to degrees 2 to 13.
    // One degree of distance costs 4 while the jitter is at most 2, so jitter only breaks ties;
    // the random draw happens before the range check, so the sequence consumed never depends on
    // which candidates are skipped.
    auto chord_tone_near = [&](int d, int chord_deg, Rng& r) {
        int best = d, best_dist = 1000;
        for (int oct = -1; oct <= 2; ++oct)
            for (int t : {0, 2, 4}) {
                int c = chord_deg + t + oct * 7;
                int dist = std::abs(c - d) * 4 + r.range(3);
                if (c < 2 || c > 13) continue;
                if (dist < best_dist) { best_dist = dist; best = c; }
            }
        // If no candidate is in range, d is returned unchanged.
        return best;
    };
    auto make_section = [&](const std::vector<int>& chords4, unsigned seed, int start_degree, int ending_root) {
        Rng r(seed);
        std::vector<MNote> mel;
        // Bars 0 and 2 share rhythm r1, bar 1 uses r2, and bar 3 uses a randomly chosen ending.
        int r1 = r.range(int(rhythms.size())), r2 = r.range(int(rhythms.size()));
        int d = start_degree;
        for (int b = 0; b < 4; ++b) {
            const std::vector<int>& rh = b == 3 ? endings[size_t(r.range(int(endings.size())))] : rhythms[size_t(b == 1 ? r2 : r1)];
            int pos = b * 16;
            for (size_t i = 0; i < rh.size(); ++i) {
                int chord = chords4[size_t(b) % chords4.size()];
                bool last = b == 3 && i + 1 == rh.size();
                if (last) {  // the root of the closing chord, in the nearest octave
                    // Picks the octave of ending_root nearest d within degrees 2 to 13; with
                    // ending_root 4 and d 9 the candidates are 4 and 11, and 11 wins at distance
                    // 2.
                    int best = ending_root;
                    for (int c = ending_root - 14; c <= ending_root + 14; c += 7)
                        if (c >= 2 && c <= 13 && std::abs(c - d) < std::abs(best - d)) best = c;
                    d = best;
                } else if (pos % 8 == 0) {
                    // Notes on each half-bar move to a chord tone near a step away.
                    d = chord_tone_near(d + r.range(3) - 1, chord, r);
                } else {
                    // Other notes step one degree, or two with chance 1 in 4, turning down above
                    // 10 and up below 4.
                    int dir = d > 10 ? -1 : (d < 4 ? 1 : (r.range(2) ? 1 : -1));
                    d += dir * (1 + (r.range(4) == 0));
                }
                // Short notes become rests with chance 1 in 8; the closing note never does, and d
                // keeps moving through rests.
                bool rest = !last && rh[i] <= 2 && r.range(8) == 0;
                mel.push_back(MNote{pos, rh[i], rest ? -100 : d});
                pos += rh[i];
            }
        }
        return mel;
    };
    const std::vector<int>& chords_a = s.chords[0];
    const std::vector<int>& chords_b = s.chords[2 % s.chords.size()];
    // A starts at degree 9 and B at 11, and each closes on the root of its row's fourth chord.
    std::vector<MNote> sec_a = make_section(chords_a, s.seed * 31 + 1, 7 + 2, chords_a[3 % chords_a.size()]);
    std::vector<MNote> sec_b = make_section(chords_b, s.seed * 31 + 2, 7 + 4, chords_b[3 % chords_b.size()]);
    // A' keeps A's first three bars and ends on its own chord; A'' ends on the tonic.
    auto with_ending = [&](const std::vector<int>& chords4, unsigned seed, int root) {
        // A' and A'' reuse A's first three bars (positions before sixteenth 48) and take only bar
        // 4 from a freshly generated section.
        std::vector<MNote> m;
        for (const MNote& n : sec_a)
            if (n.pos < 48) m.push_back(n);
        // The new section continues from A's last kept degree; max clamps a rest's -100 up to 2.
        std::vector<MNote> tail = make_section(chords4, seed, m.empty() ? 9 : std::max(2, m.back().degree), root);
        for (const MNote& n : tail)
            if (n.pos >= 48) m.push_back(n);
        return m;
    };
    const std::vector<int>& chords_a1 = s.chords[1 % s.chords.size()];
    std::vector<MNote> sec_a1 = with_ending(chords_a1, s.seed * 31 + 3, chords_a1[3 % chords_a1.size()]);
    // A'' closes on degree 7, the tonic an octave up.
    std::vector<MNote> sec_a2 = with_ending(s.chords[3 % s.chords.size()], s.seed * 31 + 4, 7);
    // Indexed by section kind, in the same order as the form codes.
    const std::vector<MNote>* melodies[4] = {&sec_a, &sec_a1, &sec_b, &sec_a2};
    (void)rng;

    int bass_root = s.root - 12;
    // Melody notes are placed at mel_root - 12, which is root itself, so a degree's semitones are
    // counted from the tonic.
    int mel_root = s.root + 12;
    for (int b = 0; b < bars; ++b) {
        size_t bar_start = size_t(b * bar * kRate);
        int deg = prog[b];
        int chord_semi = degree_to_semi(deg, s.minor);
        // Third and fifth are intervals above the chord root; degree 4 in major gives semitone 7,
        // and degrees 6 and 8 give 11 and 14, so third 4 and fifth 7.
        int third = degree_to_semi(deg + 2, s.minor) - chord_semi;
        int fifth = degree_to_semi(deg + 4, s.minor) - chord_semi;
        // pad: the triad held for the bar
        for (int k = 0; k < 3; ++k) {
            int semi = k == 0 ? 0 : (k == 1 ? third : fifth);
            // The triad is held for 0.95 of a bar and then releases over 0.4 s into the next bar,
            // spread left, centre and right.
            note(buf, bar_start, bar * 0.95, s.root + chord_semi + semi, s.pad, Env{0.2, 0.4, 0.7, 0.4}, 0.05f,
                 -0.4f + 0.4f * k);
        }
        // bass: root on beats 1 and 3, fifth between for busier songs
        for (int q = 0; q < 4; ++q) {
            // Songs with drums below 2 play bass on beats 1 and 3 only; busier songs play all four
            // beats, the fourth on the fifth.
            if (s.drums < 2 && (q % 2)) continue;
            int semi = (q == 3 && s.drums >= 2) ? fifth : 0;
            note(buf, bar_start + size_t(q * beat * kRate), beat * 0.8, bass_root + chord_semi + semi, kTriangle,
                 Env{0.005, 0.1, 0.8, 0.05}, 0.22f, 0);
        }
        // arpeggio in eighths
        int arp_notes[4] = {0, third, fifth, 12};
        // Off-beat eighths are delayed by swing and panned opposite to on-beats; adding b to the
        // index starts each bar on a different chord tone.
        for (int e = 0; e < 8; ++e) {
            if (s.drums == 0 && e % 2) continue;
            double sw = (e % 2) ? s.swing * beat * 0.5 : 0;
            size_t at = bar_start + size_t((e * beat / 2 + sw) * kRate);
            note(buf, at, beat * 0.4, s.root + 12 + chord_semi + arp_notes[(e + b) % 4], s.arp,
                 Env{0.003, 0.15, 0.2, 0.1}, 0.06f, e % 2 ? 0.5f : -0.5f);
        }
        // melody: at the first bar of each section, the whole section's notes
        if (b % 4 == 0) {
            for (const MNote& n : *melodies[form[b / 4]]) {
                if (n.degree == -100) continue;
                int semi = degree_to_semi(n.degree, s.minor);
                double dur = n.len * beat / 4 * 0.92;
                // Odd sixteenths are delayed by a quarter of a beat times swing; only square and
                // pulse leads get vibrato.
                double sw = (n.pos % 2) ? s.swing * beat * 0.25 : 0;
                note(buf, bar_start + size_t((n.pos * beat / 4 + sw) * kRate), dur, mel_root - 12 + semi, s.lead,
                     Env{0.01, 0.1, 0.65, 0.12}, 0.13f, 0.1f, s.lead == kSquare || s.lead == kPulse25 ? 0.004 : 0.0);
            }
        }
        // drums
        if (s.drums > 0) {
            for (int sx = 0; sx < 16; ++sx) {
                size_t at = bar_start + size_t(sx * beat / 4 * kRate);
                // Kicks fall on sixteenths 0 and 8, also 4 and 12 at level 3, and 10 on odd bars
                // from level 2.
                bool k = (sx == 0 || sx == 8) || (s.drums >= 3 && (sx == 4 || sx == 12)) ||
                         (s.drums >= 2 && sx == 10 && (b % 2));
                bool sn = (sx == 4 || sx == 12) && s.drums >= 2;
                if (k) kick(buf, at, 0.5f);
                if (sn) snare(buf, at, 0.25f, unsigned(b * 16 + sx));
                // Hats play on even sixteenths, or on every one at level 3, louder on 2, 6, 10 and
                // 14; seeds come from bar and step, so hits vary yet repeat exactly on each
                // render.
                if (sx % 2 == 0 || s.drums >= 3) hat(buf, at, sx % 4 == 2 ? 0.18f : 0.1f, unsigned(b * 97 + sx));
            }
            // Bars 8, 16 and so on get four snares across their last beat.
            if (b % 8 == 7) {  // a little fill
                for (int sx = 12; sx < 16; ++sx) snare(buf, bar_start + size_t(sx * beat / 4 * kRate), 0.18f, unsigned(b * 7 + sx));
            }
        } else {
            // Without drums, a long soft hat sounds every second bar.
            if (b % 2 == 0) hat(buf, bar_start, 0.05f, unsigned(b), 0.3);
        }
    }
    (void)rng;
    // Echo is applied before folding, so echoes in the tail wrap to the start too.
    echo(buf, beat * 0.75, 0.35f, 0.6f);
    // Fold the tail into the start so the loop joins without a gap.
    Stereo out(loop);
    // Samples past the loop end are added back modulo the loop length, so tails ringing over the
    // end sound at the start on repeat; the 3 s tail is shorter than any loop, so each wraps only
    // once.
    for (size_t i = 0; i < buf.size(); ++i) {
        size_t j = i % loop;
        out.l[j] += buf.l[i];
        out.r[j] += buf.r[i];
    }
    normalize(out, 0.8f);
    return out;
}

// ---------------------------------------------------------------- effects

Stereo effect(int which) {
    // Cases 0 to 9 are specific sounds; any other value takes the default.
    switch (which) {
    case 0: {  // click
        Stereo s(size_t(0.08 * kRate));
        note(s, 0, 0.02, 96, kSine, Env{0.001, 0.02, 0.3, 0.03}, 0.6f, 0);
        note(s, 0, 0.015, 84, kTriangle, Env{0.001, 0.01, 0.2, 0.02}, 0.3f, 0);
        normalize(s, 0.6f);
        return s;
    }
    case 1: {  // error buzz
        Stereo s(size_t(0.35 * kRate));
        // Two square notes a semitone apart over a low sawtooth.
        note(s, 0, 0.12, 43, kSquare, Env{0.002, 0.05, 0.9, 0.02}, 0.5f, 0);
        note(s, size_t(0.16 * kRate), 0.14, 42, kSquare, Env{0.002, 0.05, 0.9, 0.04}, 0.5f, 0);
        note(s, 0, 0.3, 31, kSaw, Env{0.002, 0.05, 0.8, 0.04}, 0.3f, 0);
        normalize(s, 0.7f);
        return s;
    }
    case 2: {  // purchase: two bright coin tones
        Stereo s(size_t(0.6 * kRate));
        note(s, 0, 0.07, 83, kSquare, Env{0.002, 0.05, 0.6, 0.03}, 0.4f, -0.2f);
        note(s, size_t(0.07 * kRate), 0.35, 88, kSquare, Env{0.002, 0.2, 0.4, 0.15}, 0.4f, 0.2f);
        note(s, size_t(0.07 * kRate), 0.35, 100, kBell, Env{0.002, 0.3, 0.2, 0.15}, 0.2f, 0.2f);
        normalize(s, 0.7f);
        return s;
    }
    case 3: {  // equip: metallic shing
        Stereo s(size_t(0.7 * kRate));
        // Fixed seeds in these effects make every generated file repeatable.
        Rng r(33);
        for (size_t i = 0; i < size_t(0.25 * kRate); ++i) {
            double t = double(i) / kRate;
            // A short burst of white noise decaying by exp(-14t) under the bell tones.
            float n = (r.unit() * 2 - 1) * float(std::exp(-t * 14)) * 0.25f;
            s.add(i, n, 0);
        }
        note(s, 0, 0.4, 91, kBell, Env{0.001, 0.3, 0.3, 0.2}, 0.35f, -0.2f);
        note(s, size_t(0.03 * kRate), 0.4, 98, kBell, Env{0.001, 0.3, 0.3, 0.2}, 0.25f, 0.2f);
        normalize(s, 0.7f);
        return s;
    }
    case 4: {  // start / saved: rising arpeggio
        Stereo s(size_t(0.9 * kRate));
        int notes[4] = {72, 76, 79, 84};
        for (int k = 0; k < 4; ++k)
            note(s, size_t(k * 0.08 * kRate), k == 3 ? 0.35 : 0.08, notes[k], kPulse25, Env{0.002, 0.05, 0.7, 0.12},
                 0.35f, -0.3f + 0.2f * k);
        note(s, size_t(0.24 * kRate), 0.4, 96, kBell, Env{0.002, 0.3, 0.3, 0.2}, 0.2f, 0);
        normalize(s, 0.7f);
        return s;
    }
    case 5: {  // loaded: soft chime
        Stereo s(size_t(0.8 * kRate));
        note(s, 0, 0.4, 84, kBell, Env{0.002, 0.3, 0.3, 0.3}, 0.3f, -0.2f);
        note(s, size_t(0.1 * kRate), 0.4, 91, kBell, Env{0.002, 0.3, 0.3, 0.3}, 0.3f, 0.2f);
        normalize(s, 0.6f);
        return s;
    }
    case 6: {  // miss: an explosion
        Stereo s(size_t(1.3 * kRate));
        Rng r(66);
        float lp = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            double t = double(i) / kRate;
            float n = r.unit() * 2 - 1;
            // The lowpass coefficient shrinks from 0.37 toward 0.02 over time, so the rumble
            // darkens as it fades; pan sweeps sinusoidally by up to 0.3.
            float k = float(0.35 * std::exp(-t * 2.5) + 0.02);
            lp += (n - lp) * k;
            s.add(i, lp * float(std::exp(-t * 2.8)) * 1.2f, float(std::sin(t * 9) * 0.3));
        }
        kick(s, 0, 1.0f);
        // A sine sliding from note 40 down to 28 over the first 50 ms.
        note(s, 0, 0.5, 28, kSine, Env{0.001, 0.4, 0.3, 0.3}, 0.6f, 0, 0, 40);
        normalize(s, 0.85f);
        return s;
    }
    case 7: {  // monster strikes: a heavy hit
        Stereo s(size_t(0.45 * kRate));
        Rng r(77);
        for (size_t i = 0; i < size_t(0.2 * kRate); ++i) {
            double t = double(i) / kRate;
            s.add(i, (r.unit() * 2 - 1) * float(std::exp(-t * 25)) * 0.7f, 0);
        }
        size_t n = size_t(0.35 * kRate);
        double phase = 0;
        for (size_t i = 0; i < n; ++i) {
            double t = double(i) / kRate;
            // Noise crack plus a sine dropping from 260 Hz toward 60 Hz.
            phase += (60 + 200 * std::exp(-t * 20)) / kRate;
            s.add(i, float(std::sin(kTau * phase) * std::exp(-t * 9)), 0);
        }
        normalize(s, 0.85f);
        return s;
    }
    case 8: {  // cut-in: a short fanfare
        Stereo s(size_t(2.2 * kRate));
        struct N { double at, dur; int m; } mel[] = {{0, 0.12, 72}, {0.13, 0.12, 72}, {0.26, 0.12, 72}, {0.39, 0.35, 77},
                                                      {0.78, 0.35, 81}, {1.17, 0.8, 84}};
        for (const N& n : mel) {
            // Each fanfare note is doubled an octave lower on a sawtooth, panned opposite.
            note(s, size_t(n.at * kRate), n.dur, n.m, kSquare, Env{0.005, 0.1, 0.7, 0.15}, 0.3f, -0.15f, 0.004);
            note(s, size_t(n.at * kRate), n.dur, n.m - 12, kSaw, Env{0.01, 0.1, 0.6, 0.15}, 0.15f, 0.15f);
        }
        // A held organ triad and a kick land on the fanfare's last note.
        note(s, size_t(1.17 * kRate), 0.8, 65, kOrgan, Env{0.02, 0.2, 0.7, 0.3}, 0.2f, 0);
        note(s, size_t(1.17 * kRate), 0.8, 69, kOrgan, Env{0.02, 0.2, 0.7, 0.3}, 0.2f, 0);
        note(s, size_t(1.17 * kRate), 0.8, 72, kOrgan, Env{0.02, 0.2, 0.7, 0.3}, 0.2f, 0);
        kick(s, size_t(1.17 * kRate), 0.6f);
        echo(s, 0.18, 0.3f, 0.5f);
        normalize(s, 0.8f);
        return s;
    }
    case 9: {  // item used: sparkle up
        Stereo s(size_t(0.7 * kRate));
        // Six bell notes 45 ms apart, sweeping from left to right.
        int notes[6] = {79, 83, 86, 91, 95, 98};
        for (int k = 0; k < 6; ++k)
            note(s, size_t(k * 0.045 * kRate), 0.1, notes[k], kBell, Env{0.001, 0.1, 0.3, 0.15}, 0.3f,
                 -0.5f + 0.2f * k);
        normalize(s, 0.7f);
        return s;
    }
    default: {  // monster defeated: poof and a falling twinkle
        Stereo s(size_t(0.9 * kRate));
        Rng r(99);
        float lp = 0;
        for (size_t i = 0; i < size_t(0.4 * kRate); ++i) {
            double t = double(i) / kRate;
            // Lowpassed noise for the poof, then bell notes falling and moving from right to left.
            lp += ((r.unit() * 2 - 1) - lp) * 0.2f;
            s.add(i, lp * float(std::exp(-t * 10)) * 0.9f, 0);
        }
        int notes[4] = {96, 91, 88, 84};
        for (int k = 0; k < 4; ++k)
            note(s, size_t((0.05 + k * 0.07) * kRate), 0.12, notes[k], kBell, Env{0.001, 0.1, 0.3, 0.2}, 0.3f,
                 0.4f - 0.25f * k);
        normalize(s, 0.75f);
        return s;
    }
    }
}

}  // namespace

// Returns the number of files that failed to write, so 0 means every file was written.
int generate_sounds(const std::string& data_dir) {
    int failures = 0;
    // Fields in order: file, root, minor, bpm, chord rows, lead, pad, arp, drums, seed, swing.
    const std::vector<Song> songs = {
        // home: cheerful and light
        {"bgm/main.ogg", 60, false, 112, {{0, 5, 3, 4}, {0, 5, 1, 4}, {3, 4, 2, 5}, {0, 5, 3, 4}}, kTriangle, kOrgan, kBell, 1, 11, 0.2},
        // meadow: bright and bouncy
        {"bgm/stage001.ogg", 62, false, 132, {{0, 3, 4, 0}, {0, 3, 4, 4}, {5, 3, 4, 0}, {0, 3, 4, 0}}, kSquare, kOrgan, kPluck, 2, 21, 0.0},
        // cave: mysterious and slow
        {"bgm/stage002.ogg", 57, true, 92, {{0, 5, 2, 6}, {0, 5, 3, 4}, {5, 6, 0, 4}, {0, 5, 2, 6}}, kBell, kSine, kBell, 1, 31, 0.0},
        // dunes: swaying
        {"bgm/stage003.ogg", 62, true, 116, {{0, 3, 4, 0}, {0, 6, 5, 4}, {3, 4, 0, 0}, {0, 3, 4, 0}}, kPluck, kOrgan, kPluck, 2, 41, 0.3},
        // ice: glittering
        {"bgm/stage004.ogg", 64, false, 104, {{3, 2, 5, 4}, {3, 2, 1, 4}, {5, 3, 4, 0}, {3, 2, 5, 4}}, kBell, kSine, kBell, 1, 51, 0.0},
        // volcano: driving
        {"bgm/stage005.ogg", 52, true, 144, {{0, 6, 5, 4}, {0, 6, 5, 4}, {3, 4, 0, 0}, {0, 6, 5, 4}}, kSaw, kSaw, kPulse25, 3, 61, 0.0},
        // sea of stars: grand
        {"bgm/stage006.ogg", 65, false, 120, {{0, 1, 0, 4}, {5, 3, 1, 4}, {3, 4, 5, 5}, {0, 1, 0, 4}}, kPulse25, kOrgan, kBell, 2, 71, 0.0},
    };
    for (const Song& s : songs) {
        Stereo st = render_song(s);
        // Songs are encoded at quality 0.2 and effects at 0.4.
        if (!write_ogg(data_dir + "/sound/" + s.file, st, 0.2f)) ++failures;
    }
    // Names pair with effect cases by index; index 10 reaches the default case.
    const char* se[11] = {"system001", "system002", "system003", "system004", "system005", "system006",
                          "miss",      "attack001", "cutin",     "item",      "attack002"};
    for (int i = 0; i < 11; ++i) {
        Stereo st = effect(i);
        if (!write_ogg(data_dir + "/sound/se/" + se[i] + ".ogg", st, 0.4f)) ++failures;
    }
    return failures;
}
