// The vertex stream of the Direct3D 8 stand-in. Vertices go once, straight from the caller's
// memory into a mapped ring buffer; the pending batch is drawn with one GL draw. The ring starts
// over at its beginning when it is full, preferably at a frame's end when the next frame's
// largest batch would not fit, and it grows when a batch had to be split, so merged batches
// stay one draw. Quads in the batcher's index order need no index work: they are drawn
// with a static index buffer.
#include <algorithm>
#include <cstring>
#include <vector>

#include "sys/d3d8/d3d8_internal.h"

namespace d3d8 {

namespace {

// The ring starts small, so a first frame pays only for what it draws, and doubles when a batch
// had to be split.
constexpr size_t kRingStart = static_cast<size_t>(kStride) * 16384;    // 384 KiB
constexpr size_t kQuadIndicesStart = 4096;                             // quads
constexpr size_t kRingLimit = static_cast<size_t>(kStride) * 4194304;  // 96 MiB

}  // namespace

const uint16_t* QuadPattern() {
    static const std::vector<uint16_t> pattern = [] {
        std::vector<uint16_t> p(kPatternQuads * 6);
        for (size_t q = 0; q < kPatternQuads; ++q) {
            const uint16_t b = static_cast<uint16_t>(q * 4);
            const uint16_t tri[6] = {b,
                                     static_cast<uint16_t>(b + 1),
                                     static_cast<uint16_t>(b + 2),
                                     static_cast<uint16_t>(b + 1),
                                     static_cast<uint16_t>(b + 3),
                                     static_cast<uint16_t>(b + 2)};
            std::memcpy(&p[q * 6], tri, sizeof tri);
        }
        return p;
    }();
    return pattern.data();
}

uint8_t* Device::Reserve(size_t count) {
    const size_t bytes = count * kStride;
    if (mapped && (pending_count * kStride) + bytes <= mapped_bytes) return mapped + pending_count * kStride;
    MakeCurrent();
    // A batch that does not fit is drawn in two parts; the ring grows so that next time it fits.
    const size_t carried = pending_count > 0 ? split_carry + pending_count * kStride : 0;
    if (pending_count > 0) {
        Flush();
        // In a window a frame goes to the rasteriser in parts anyway, whose ends need not meet
        // the ring's: this is one more part of the same run.
        run_continues = in_parts;
    }
    split_carry = carried;
    if (mapped) EndStream(0);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
    if (ring_head + bytes > ring_bytes) {
        size_t size = std::max(ring_bytes, kRingStart);
        while (size < 2 * (carried + bytes) && size < kRingLimit) size *= 2;
        while (size < 2 * bytes) size *= 2;
        // New storage only to grow: the driver zeroes it, which costs more than the wait below.
        if (size != ring_bytes)
            gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size), nullptr, GL_STREAM_DRAW);
        ring_bytes = size;
        ring_head = 0;
    }
    mapped = MapRing();
    if (!mapped) {
        // GL found no memory for the ring: a new buffer of what this batch needs takes its
        // place (the old storage, however large, goes with the old buffer), mapped once more.
        RecreateRing(std::max(kRingStart, bytes));
        mapped = MapRing();
    }
    if (!mapped) {
        mapped_bytes = 0;
        ring_bytes = 0;  // start over with fresh storage next time
        return nullptr;
    }
    return mapped;
}

uint8_t* Device::MapRing() {
    mapped_bytes = ring_bytes - ring_head;
    if (G().failed_vertex_maps > 0) {
        --G().failed_vertex_maps;
        return nullptr;
    }
    // A synchronised map: GL keeps vertices of draws still in flight safe. Mesa's rasteriser has
    // taken its vertices when the draw returns, so the map does not wait there.
    return static_cast<uint8_t*>(gl.MapBufferRange(
        GL_ARRAY_BUFFER, static_cast<GLintptr>(ring_head), static_cast<GLsizeiptr>(mapped_bytes),
        GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT));
}

void Device::RecreateRing(size_t bytes) {
    gl.DeleteBuffers(1, &vbo);
    gl.GenBuffers(1, &vbo);
    gl.BindVertexArray(vao);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
    PointAttributesAtRing();
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_DRAW);
    ring_bytes = bytes;
    ring_head = 0;
}

void Device::PointAttributesAtRing() {
    gl.EnableVertexAttribArray(0);
    gl.EnableVertexAttribArray(1);
    gl.EnableVertexAttribArray(2);
    gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<void*>(0));
    // The colour word is D3DCOLOR: bytes B, G, R, A in memory.
    gl.VertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, kStride, reinterpret_cast<void*>(12));
    gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<void*>(16));
}

GLint Device::EndStream(size_t count) {
    const GLint first = static_cast<GLint>(ring_head / kStride);
    if (!mapped) return first;
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
    if (count) gl.FlushMappedBufferRange(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(count * kStride));
    gl.UnmapBuffer(GL_ARRAY_BUFFER);
    mapped = nullptr;
    mapped_bytes = 0;
    ring_head += count * kStride;
    return first;
}

void Device::EndFrameStream() {
    if (mapped) EndStream(0);
    // Start the next frame at the ring's beginning rather than split its largest batch at the end.
    if (ring_bytes - ring_head < largest_batch) ring_head = ring_bytes;
}

void Device::DiscardPending() {
    if (mapped) {
        MakeCurrent();
        EndStream(0);
    }
    ClearPending();
}

void Device::ClearPending() {
    pending_count = 0;
    pending_quads = 0;
    pending_indices.clear();
    pending_flat = true;
    pending_texel_exact = false;
    pending_white = true;
    pending_cut = Cut::kNone;
    split_carry = 0;
    run_continues = false;
}

void Device::StartFrameParts() {
    unflushed_vertices = 0;
    part_vertices = kWindowFirstPartVertices;
}

bool Device::AppendQuads(const uint8_t* vertices, size_t quads) {
    uint8_t* out = Reserve(quads * 4);
    if (!out) return false;
    if (pending_count == 0) {
        const bool screen_map_ok = StartScreenMap();
        pending_texel_exact = screen_map_ok && StartTexelMap();
        pending_cut = StartCutting(screen_map_ok, pending_texel_exact);
    }
    const size_t stored = pending_cut == Cut::kNone ? quads : CutQuads(vertices, quads, out);
    if (pending_cut == Cut::kNone) std::memcpy(out, vertices, quads * 4 * kStride);
    for (size_t q = 0; q < quads && pending_texel_exact; ++q)
        pending_texel_exact = TexelForPixel(vertices + q * 4 * kStride);
    // The colour word of each corner sits 12 bytes into its vertex.
    for (size_t q = 0; q < quads && pending_flat; ++q) {
        const uint8_t* v = vertices + q * 4 * kStride + 12;
        uint32_t c[4];
        for (int k = 0; k < 4; ++k) std::memcpy(&c[k], v + k * kStride, sizeof c[k]);
        pending_flat = c[0] == c[1] && c[0] == c[2] && c[0] == c[3];
        pending_white = pending_white && pending_flat && c[0] == 0xFFFFFFFFu;
    }
    pending_white = pending_white && pending_flat;
    const uint32_t first = static_cast<uint32_t>(pending_count);
    if (pending_indices.empty()) {
        pending_quads += stored;
    } else {
        for (uint32_t q = 0; q < stored; ++q) {
            const uint32_t b = first + 4 * q;
            pending_indices.insert(pending_indices.end(), {b, b + 1, b + 2, b + 1, b + 3, b + 2});
        }
    }
    pending_count += stored * 4;
    G().counters.vertices_uploaded += static_cast<int64_t>(stored * 4);
    HandOverPart();
    return true;
}

bool Device::AppendTriangles(const uint16_t* indices, UINT primitives, UINT min_index, UINT num_vertices,
                             const uint8_t* vertices) {
    const uint64_t end = static_cast<uint64_t>(min_index) + num_vertices;
    const size_t most = std::min<uint64_t>(std::min<uint64_t>(num_vertices, 65536), uint64_t{primitives} * 3);
    uint8_t* out = Reserve(most);
    if (!out) return false;
    pending_flat = false;
    pending_texel_exact = false;
    pending_white = false;
    // From here on the batch lists its indices.
    for (uint32_t q = 0; q < pending_quads; ++q) {
        const uint32_t b = 4 * q;
        pending_indices.insert(pending_indices.end(), {b, b + 1, b + 2, b + 1, b + 3, b + 2});
    }
    pending_quads = 0;
    if (++remap_generation == 0) {
        std::fill(remap_stamp.begin(), remap_stamp.end(), 0);
        remap_generation = 1;
    }
    size_t added = 0;
    for (UINT p = 0; p < primitives; ++p) {
        const uint16_t* tri = indices + static_cast<size_t>(p) * 3;
        // A triangle that reaches outside the given vertex range is dropped, never read.
        if (tri[0] < min_index || tri[0] >= end || tri[1] < min_index || tri[1] >= end ||
            tri[2] < min_index || tri[2] >= end)
            continue;
        for (int k = 0; k < 3; ++k) {
            const uint16_t i = tri[k];
            if (remap_stamp[i] != remap_generation) {
                remap_stamp[i] = remap_generation;
                remap[i] = static_cast<uint32_t>(pending_count + added);
                std::memcpy(out + added * kStride, vertices + static_cast<size_t>(i) * kStride, kStride);
                ++added;
            }
            pending_indices.push_back(remap[i]);
        }
    }
    pending_count += added;
    G().counters.vertices_uploaded += static_cast<int64_t>(added);
    HandOverPart();
    return true;
}

void Device::HandOverPart() {
    if (!in_parts || unflushed_vertices + pending_count < part_vertices) return;
    part_vertices = part_vertices * kWindowPartGrowthTimes2 / 2;
    Flush();
    run_continues = true;
    gl.Flush();
    unflushed_vertices = 0;
}

void Device::UseQuadIndices(size_t quads) {
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, quad_ebo);
    if (quads <= quad_ebo_quads) return;
    const size_t size = std::max({quads, quad_ebo_quads * 2, kQuadIndicesStart});
    std::vector<uint32_t> indices(size * 6);
    for (size_t q = 0; q < size; ++q) {
        const uint32_t b = static_cast<uint32_t>(q * 4);
        const uint32_t tri[6] = {b, b + 1, b + 2, b + 1, b + 3, b + 2};
        std::memcpy(&indices[q * 6], tri, sizeof tri);
    }
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                  indices.data(), GL_STATIC_DRAW);
    quad_ebo_quads = size;
}

// One batch, counted once, goes to llvmpipe in pieces. Quads of one colour each come in
// whole quads within one piece of its splitter, so it finds their rectangles. Quads whose
// corners differ stay triangles: its rectangle rasteriser rounds an interpolated colour down
// where the triangle path rounds to nearest, and takes over only where a whole tile holds
// rectangles, so a gradient's pixels would depend on what else lies in its tile. A piece that
// is not a whole number of quads is never searched for rectangles.
void Device::DrawRectPieces(GLint first, size_t quads) {
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, piece_ebo);
    for (size_t at = 0; at < quads; at += kRectQuadsPerDraw) {
        const size_t n = std::min(kRectQuadsPerDraw, quads - at);
        gl.DrawRangeElementsBaseVertex(GL_TRIANGLES, 0, static_cast<GLuint>(n * 4 - 1),
                                       static_cast<GLsizei>(n * 6), GL_UNSIGNED_SHORT, nullptr,
                                       first + static_cast<GLint>(at * 4));
    }
}

void Device::DrawTrianglePieces(GLint first, size_t quads) {
    const size_t total = quads * 6;
    for (size_t at = 0; at < total;) {
        size_t count = std::min(kTrianglePieceIndices, total - at);
        if (count % 6 == 0) count = 3;
        gl.DrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                                  reinterpret_cast<void*>(at * sizeof(uint32_t)), first);
        at += count;
    }
}

void Device::Flush() {
    if (pending_count == 0) {
        run_continues = false;
        return;
    }
    MakeCurrent();
    const bool rects = ApplyState(pending_flat, pending_texel_exact, pending_white);
    if (pending_texel_exact && !run_continues) ++G().counters.nearest_batches;
    const GLint first = EndStream(pending_count);
    if (pending_indices.empty() && rects && pending_flat) {
        DrawRectPieces(first, pending_quads);
    } else if (pending_indices.empty()) {
        UseQuadIndices(pending_quads);
        if (rects) {
            DrawTrianglePieces(first, pending_quads);
        } else {
            gl.DrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(pending_quads * 6), GL_UNSIGNED_INT,
                                      nullptr, first);
        }
    } else {
        const size_t index_count = pending_indices.size();
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(index_count * sizeof(uint32_t)),
                      pending_indices.data(), GL_STREAM_DRAW);
        gl.DrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(index_count), GL_UNSIGNED_INT, nullptr,
                                  first);
    }
    if (!run_continues) ++G().counters.batches_drawn;
    run_continues = false;
    if (in_parts) unflushed_vertices += pending_count;
    largest_batch = std::max(largest_batch, split_carry + pending_count * kStride);
    ClearPending();
}

}  // namespace d3d8
