// The page around the demo: reads the link (?row=R, ?from=R), sizes the
// canvas to the largest 16:9 rectangle in the window (its pixels follow the
// window and the device pixel ratio), shows the start screen with the
// download's progress and every failure in words, hands the start gesture to
// the demo, and runs the player's controls (play and pause, the seek bar with
// the music's sections, time, volume, full screen, a link to the moment).
'use strict';

(function () {
  const kRowsPerSecond = 23.2;
  // The edit mode's beat: Left and Right move by one.
  const kRowsPerBeat = 8;
  // The controls hide after this long without pointer movement or a key.
  const kIdleMs = 2000;
  // A frame's pixels are capped so that a large or dense screen stays
  // affordable: the device pixel ratio counts up to 2, and the canvas holds
  // at most 1920 x 1080 pixels, scaled down keeping its shape beyond that.
  const kMaxPixelRatio = 2;
  const kMaxPixels = 1920 * 1080;
  const kTitle = 'HAT TRICK by KOV';

  const params = new URLSearchParams(window.location.search);
  const stillRow = params.get('row');
  const fromRow = params.get('from');
  const $ = (id) => document.getElementById(id);
  const player = $('player');
  const screen = $('screen');
  const message = $('message');
  const details = $('details');
  const progress = $('progress');
  const progressFill = $('progress-fill');
  const canvas = $('canvas');
  const controls = $('controls');
  const playButton = $('play');
  const seek = $('seek');
  const markers = $('markers');
  const time = $('time');
  const muteButton = $('mute');
  const volume = $('volume');
  const copyButton = $('copy');
  const linkField = $('link');
  const fullscreenButton = $('fullscreen');
  const errorLines = [];
  let state = 'loading'; // loading, waiting, playing, still, ended, failed
  let paused = false;
  let muted = false;
  let length = 3061;
  let dragging = false;
  let pendingSeek = null;
  let idleTimer = 0;

  // The lines printed before a failure that say why: the demo's own, not the
  // GL emulation's notices about itself, which come on every run.
  function causeLines(text) {
    return errorLines.filter((line) => line !== text && !/^warning:/i.test(line));
  }

  function show(text, isError) {
    screen.classList.remove('hidden');
    screen.classList.toggle('error', !!isError);
    progress.classList.add('hidden');
    message.textContent = text;
    details.textContent = isError ? causeLines(text).join('\n') : '';
  }

  function fail(text) {
    if (state === 'failed') return;
    state = 'failed';
    document.title = kTitle + ': failed';
    hideControls();
    show(text, true);
  }

  // --- the canvas ---

  // The largest 16:9 rectangle inside the window, in CSS pixels.
  function letterbox() {
    const w = window.innerWidth;
    const h = window.innerHeight;
    const width = Math.max(16, Math.min(w, Math.floor((h * 16) / 9)));
    const height = Math.max(9, Math.min(h, Math.floor((width * 9) / 16)));
    return { width, height };
  }

  // The canvas's size in device pixels for a letterbox, within the caps.
  function pixelSize(box) {
    const ratio = Math.min(kMaxPixelRatio, window.devicePixelRatio || 1);
    let width = Math.round(box.width * ratio);
    let height = Math.round(box.height * ratio);
    if (width * height > kMaxPixels) {
      const scale = Math.sqrt(kMaxPixels / (width * height));
      width = Math.floor(width * scale);
      height = Math.floor(height * scale);
    }
    return { width: Math.max(16, width), height: Math.max(9, height) };
  }

  function fitCanvas() {
    const box = letterbox();
    canvas.style.width = box.width + 'px';
    canvas.style.height = box.height + 'px';
    // The demo takes the new size once its session is open; before that the
    // size goes in with its arguments.
    if (state !== 'loading' && state !== 'failed') {
      const size = pixelSize(box);
      Module._tzm_web_resize(size.width, size.height);
    }
  }
  window.addEventListener('resize', fitCanvas);
  document.addEventListener('fullscreenchange', fitCanvas);

  // Without WebGL 2 the demo cannot draw at all (its images are not powers of
  // two, which WebGL 1 shows black): say so before loading 10 MB.
  const probe = document.createElement('canvas');
  const hasWebGL = !!(window.WebGL2RenderingContext && probe.getContext('webgl2'));
  if (!hasWebGL) {
    state = 'failed';
    document.title = kTitle + ': no WebGL';
    show('This demo needs WebGL 2, and this browser has it turned off or does not offer it.', true);
    window.Module = { noInitialRun: true, preRun: [() => { throw 'no WebGL'; }] };
    return;
  }

  // --- the controls ---

  function formatTime(row) {
    const seconds = Math.max(0, Math.floor(row / kRowsPerSecond));
    return Math.floor(seconds / 60) + ':' + String(seconds % 60).padStart(2, '0');
  }

  // The section markers, "ROW NAME;" pairs the build wrote into the page.
  function placeMarkers() {
    markers.textContent = '';
    for (const pair of (player.dataset.sections || '').split(';')) {
      const match = /^(\d+) (\S+)$/.exec(pair.trim());
      if (!match || Number(match[1]) <= 0 || Number(match[1]) >= length) continue;
      const mark = document.createElement('span');
      mark.style.left = (Number(match[1]) / length) * 100 + '%';
      mark.title = match[2] + ' (' + formatTime(Number(match[1])) + ')';
      markers.appendChild(mark);
    }
  }

  function showControls() {
    if (state !== 'playing') return;
    controls.classList.remove('hidden');
    player.classList.remove('idle');
    clearTimeout(idleTimer);
    idleTimer = setTimeout(() => {
      // Paused, pointed at, dragged or showing a link to copy, they stay.
      const copying = document.activeElement === linkField;
      if (paused || dragging || copying || controls.matches(':hover')) {
        showControls();
        return;
      }
      controls.classList.add('hidden');
      player.classList.add('idle');
    }, kIdleMs);
  }

  function hideControls() {
    clearTimeout(idleTimer);
    controls.classList.add('hidden');
    player.classList.remove('idle');
  }

  function setPaused(value) {
    if (state !== 'playing') return;
    paused = value;
    Module._tzm_web_set_paused(paused ? 1 : 0);
    player.classList.toggle('playing', !paused);
    playButton.setAttribute('aria-label', paused ? 'Play' : 'Pause');
    showControls();
  }

  function seekTo(row) {
    if (state !== 'playing') return;
    const sought = Module._tzm_web_seek(row);
    if (sought >= 0) {
      seek.value = sought;
      time.textContent = formatTime(sought) + ' / ' + formatTime(length);
    }
  }

  function applyVolume() {
    Module._tzm_web_set_volume(muted ? 0 : Number(volume.value));
    player.classList.toggle('muted', muted);
    muteButton.setAttribute('aria-label', muted ? 'Unmute' : 'Mute');
  }

  function toggleMute() {
    muted = !muted;
    applyVolume();
    showControls();
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (player.requestFullscreen) {
      // The player, not the canvas: the controls come along.
      player.requestFullscreen().catch(() => {});
    }
  }

  async function copyLink() {
    const row = Math.floor(Math.max(0, Module._tzm_web_row()));
    const url = new URL(window.location.href);
    url.search = '?from=' + row;
    url.hash = '';
    const link = url.href;
    linkField.value = link;
    copyButton.title = link;
    try {
      await navigator.clipboard.writeText(link);
      linkField.classList.add('hidden');
      copyButton.setAttribute('data-copied', link);
    } catch (error) {
      // Refused (no permission, an insecure origin): the link to copy by hand.
      linkField.classList.remove('hidden');
      linkField.focus();
      linkField.select();
    }
    showControls();
  }

  // Once per display frame: the seek bar and the time follow the music, and
  // a drag's latest position is sought (one seek a frame, however fast the
  // pointer moves).
  function followMusic() {
    if (state !== 'playing') return;
    if (pendingSeek !== null) {
      seekTo(pendingSeek);
      pendingSeek = null;
    } else if (!dragging) {
      const row = Module._tzm_web_row();
      if (row >= 0) {
        seek.value = row;
        time.textContent = formatTime(row) + ' / ' + formatTime(length);
      }
    }
    requestAnimationFrame(followMusic);
  }

  playButton.addEventListener('click', () => setPaused(!paused));
  seek.addEventListener('pointerdown', () => { dragging = true; });
  seek.addEventListener('input', () => { pendingSeek = Number(seek.value); showControls(); });
  seek.addEventListener('change', () => { dragging = false; pendingSeek = Number(seek.value); });
  window.addEventListener('pointerup', () => { dragging = false; });
  muteButton.addEventListener('click', toggleMute);
  volume.addEventListener('input', () => {
    muted = false;
    applyVolume();
    showControls();
  });
  copyButton.addEventListener('click', copyLink);
  fullscreenButton.addEventListener('click', () => { toggleFullscreen(); showControls(); });
  player.addEventListener('pointermove', showControls);
  player.addEventListener('pointerdown', showControls);

  function start() {
    if (state !== 'waiting') return;
    state = 'playing';
    screen.classList.add('hidden');
    canvas.focus();
    length = Module._tzm_web_length();
    seek.max = length;
    placeMarkers();
    applyVolume();
    Module._tzm_web_start();
    if (state !== 'playing') return; // the start failed, in words
    player.classList.add('playing');
    playButton.setAttribute('aria-label', 'Pause');
    showControls();
    requestAnimationFrame(followMusic);
  }

  screen.addEventListener('click', start);
  window.addEventListener('keydown', (event) => {
    const target = event.target;
    // The link field is for copying; a focused button takes Space and Enter
    // itself; the volume slider takes the arrows.
    if (target === linkField) return;
    if (target.tagName === 'BUTTON' && (event.key === ' ' || event.key === 'Enter')) return;
    if (target === volume && /^Arrow/.test(event.key)) return;
    const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
    if (key === 'f') {
      toggleFullscreen();
      if (state === 'waiting') start();
      event.preventDefault();
      return;
    }
    if (key === 'Escape') {
      if (document.fullscreenElement) document.exitFullscreen();
      return;
    }
    if (state === 'waiting') {
      start();
      event.preventDefault();
      return;
    }
    if (state !== 'playing') return;
    showControls();
    if (key === ' ') {
      setPaused(!paused);
    } else if (key === 'ArrowLeft' || key === 'ArrowRight') {
      const row = Module._tzm_web_row();
      seekTo(row + (key === 'ArrowLeft' ? -kRowsPerBeat : kRowsPerBeat));
    } else if (key === 'm') {
      toggleMute();
    } else {
      return;
    }
    event.preventDefault();
  });

  // --- the demo's module ---

  const box = letterbox();
  const size = pixelSize(box);
  const args = ['--size', size.width + 'x' + size.height];
  if (stillRow !== null) {
    args.push('--row', stillRow);
  } else if (fromRow !== null) {
    args.push('--from', fromRow);
  }

  // The download of the data package, in bytes: Emscripten's loader reports
  // "Downloading data... (LOADED/TOTAL)", its total from Content-Length.
  function showDownload(text) {
    const match = /\((\d+)\/(\d+)\)/.exec(text);
    if (!/^Downloading/.test(text) || !match || Number(match[2]) <= 0) return false;
    const loaded = Number(match[1]);
    const total = Number(match[2]);
    const percent = Math.min(100, Math.round((loaded / total) * 100));
    progressFill.style.width = percent + '%';
    progress.setAttribute('aria-valuenow', String(percent));
    progress.dataset.loaded = String(loaded);
    progress.dataset.total = String(total);
    message.textContent = 'Loading ' + (loaded / 1e6).toFixed(1) + ' of ' + (total / 1e6).toFixed(1) + ' MB';
    return true;
  }

  window.Module = {
    canvas: canvas,
    arguments: args,
    print: (text) => console.log(text),
    printErr: (text) => {
      errorLines.push(text);
      console.warn(text);
    },
    setStatus: (text) => {
      if (state !== 'loading') return;
      if (!showDownload(text)) {
        message.textContent = text.replace(/\(.*\)/, '').trim() || 'Starting…';
      }
    },
    monitorRunDependencies: () => {},
    // The preloaded files arrived: run the demo's main.
    onRuntimeInitialized: () => {
      progressFill.style.width = '100%';
      progress.setAttribute('aria-valuenow', '100');
    },
    tzmFailed: (text) => fail(text),
    tzmShown: (row) => {
      window.tzmFirstRow = window.tzmFirstRow === undefined ? row : window.tzmFirstRow;
      if (state === 'loading' && stillRow !== null) {
        state = 'still';
        screen.classList.add('hidden');
        document.title = kTitle + ': row ' + row;
      }
      fitCanvas();
      window.tzmFirstFrame = window.tzmFirstFrame || performance.now();
    },
    tzmWaiting: () => {
      // The window's opening titled the document after the program.
      document.title = kTitle;
      window.tzmFirstFrame = window.tzmFirstFrame || performance.now();
      state = 'waiting';
      fitCanvas();
      show('Click or press a key to start. F: full screen; Escape leaves it.', false);
    },
    tzmEnded: () => {
      state = 'ended';
      hideControls();
      show('The end. Reload the page to watch again.', false);
    },
    onAbort: (what) => fail('The demo stopped: ' + what),
  };
  // A data file the package did not bring, or a package that did not load.
  window.addEventListener('error', (event) => {
    if (event.target && event.target.src && /demo\.js$/.test(event.target.src)) {
      fail('Could not load demo.js from this site.');
    }
  }, true);
  window.tzmState = () => state;
  window.tzmPaused = () => paused;
})();
