'use strict';
// Screens of the presets view, its dialogs and the passwords dialog.
module.exports = async function presetsShots(ctx) {
  const { h, server, cookie, demo } = ctx;

  let page = await ctx.open('/');
  await page.click('.topbar [data-view="presets"]');
  await page.waitForSelector('.preset-list');
  await ctx.shot(page, 'presets-empty');

  // Two consoles, a two-part preset with a note and a single one.
  const demo2 = await h.addDemo(server, cookie);
  await h.api(server, 'POST', '/api/presets', { name: 'Konferencja – sala A', note: 'Both rooms, after the sound check.',
    mixerIds: [demo.id, demo2.id], sections: ['inputs', 'outblocks', 'outputs', 'channels', 'user'] }, cookie);
  await h.api(server, 'POST', '/api/presets', { name: 'Evening show', mixerIds: [demo.id], sections: ['inputs', 'outputs', 'config'] }, cookie);
  const schema = (await h.api(server, 'GET', '/api/schema', undefined, cookie)).body;
  const change = {};
  for (const p of ['/config/routing/IN/1-8', '/outputs/main/01/src', '/ch/01/config/source']) {
    const param = schema.params.find((x) => x.path === p);
    change[p] = (demo.values[p] + 3) % schema.enums[param.enum].length;
  }
  await h.api(server, 'POST', `/api/mixers/${demo.id}/apply`, { changes: change }, cookie);

  page = await ctx.open('/');
  await page.click('.topbar [data-view="presets"]');
  await page.waitForSelector('.preset-row');
  await page.fill('#presetForm input[name="name"]', 'Rehearsal');
  await ctx.shot(page, 'presets-list');

  await page.locator('.preset-row', { hasText: 'Konferencja' }).locator('[data-act="presetRestore"]').click();
  await page.waitForSelector('.restore-job');
  await ctx.shot(page, 'restore-dialog');
  await page.locator('#modalBody select[data-part="1"]').selectOption(demo.id);
  await ctx.shot(page, 'restore-duplicate');
  await page.keyboard.press('Escape');

  await page.locator('.preset-row', { hasText: 'Evening' }).locator('[data-act="presetRestore"]').click();
  await page.click('#rLoad');
  await page.waitForSelector('#pendingBar:not([hidden])');
  await page.click('.topbar [data-view="presets"]');
  await ctx.shot(page, 'presets-pending-warning');

  await page.locator('.preset-row', { hasText: 'Evening' }).locator('[data-act="presetRename"]').click();
  await ctx.shot(page, 'rename-dialog');
  await page.keyboard.press('Escape');
  await page.locator('.preset-row', { hasText: 'Evening' }).locator('[data-act="presetDelete"]').click();
  await ctx.shot(page, 'delete-dialog');
  await page.keyboard.press('Escape');
  await page.locator('#importFile').setInputFiles({ name: 'broken.json', mimeType: 'application/json', buffer: Buffer.from('{ "name": ') });
  await page.waitForSelector('.toast.err');
  await ctx.shot(page, 'import-error');

  // The passwords dialog with viewers, an armed delete and an error line.
  await h.api(server, 'POST', '/api/auth/viewers', { name: 'Stage', password: 'stage-pass-1', allowPresets: false }, cookie);
  await h.api(server, 'POST', '/api/auth/viewers', { name: 'Engineer', password: 'engineer-pass-1', allowPresets: true }, cookie);
  page = await ctx.open('/');
  await page.click('#pwBtn');
  await page.waitForSelector('.pw-dlg .pw-row');
  await ctx.shot(page, 'passwords');
  await page.locator('.pw-row', { hasText: 'Stage' }).locator('[data-vact="del"]').click();
  await page.locator('.pw-row', { hasText: 'Engineer' }).locator('[data-vact="pw"]').click();
  await page.fill('#pwAdmin input[name="old"]', 'not-the-password');
  await page.fill('#pwAdmin input[name="password"]', 'new-admin-pass');
  await page.fill('#pwAdmin input[name="repeat"]', 'new-admin-pass');
  await page.click('#pwAdmin button[type="submit"]');
  await page.waitForSelector('#pwAdminErr:not([hidden])');
  await page.fill('#pwAdd input[name="name"]', 'FOH');
  await page.fill('#pwAdd input[name="password"]', 'foh-pass-1');
  await page.fill('#pwAdd input[name="repeat"]', 'foh-pass-2');
  await page.click('#pwAdd button[type="submit"]');
  await ctx.shot(page, 'passwords-states');
  await page.setViewportSize({ width: 600, height: 900 });
  await ctx.shot(page, 'passwords-narrow');

  // The administrator password fixed by APP_PASSWORD.
  const envServer = await h.startServerWithAppPassword('env-admin-pass');
  try {
    page = await ctx.open('/', { server: envServer, cookie: await h.login(envServer, 'env-admin-pass') });
    await page.click('#pwBtn');
    await page.waitForSelector('.pw-dlg');
    await ctx.shot(page, 'passwords-env');
    await page.keyboard.press('Escape');
    await page.click('.topbar [data-view="presets"]');
    await page.waitForSelector('.preset-list');
    await ctx.shot(page, 'presets-no-mixers');
    await page.context().close();
  } finally {
    await envServer.stop();
  }

  // Viewers: without the right, and the preview of a preset.
  page = await ctx.open('/', { cookie: await h.login(server, 'stage-pass-1') });
  await page.click('.topbar [data-view="presets"]');
  await page.waitForSelector('.preset-row');
  await ctx.shot(page, 'viewer-presets');
  await page.locator('.preset-row', { hasText: 'Konferencja' }).locator('[data-act="presetPreview"]').click();
  await page.waitForSelector('#previewBar:not([hidden])');
  await ctx.shot(page, 'viewer-preview');

  page = await ctx.open('/', { cookie: await h.login(server, 'engineer-pass-1') });
  await page.click('.topbar [data-view="presets"]');
  await page.locator('.preset-row', { hasText: 'Konferencja' }).locator('[data-act="presetRestore"]').click();
  await page.waitForSelector('.restore-job');
  await ctx.shot(page, 'viewer-restore');
};
