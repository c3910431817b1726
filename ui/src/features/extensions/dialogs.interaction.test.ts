// @vitest-environment jsdom
// The extension screen's dialogs in a DOM: Escape closes them, wherever the focus is in them.

import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createElement } from 'react';
import { AddRepositoryDialog } from './AddRepositoryDialog';
import { PluginDetail } from './PluginDetail';
import { plugin, smallCatalogue } from './testFixtures';

afterEach(cleanup);

const noop = () => {};

describe('Escape', () => {
  it('closes "Add Repository", from the page and from its address field, and no other key does', () => {
    const onClose = vi.fn();
    const props = { presets: smallCatalogue(), name: '', address: 'https://repo.example/r.json', adding: false, onNameChange: noop, onAddressChange: noop, onPaste: noop, onSubmit: noop, onClose };
    const view = render(createElement(AddRepositoryDialog, props));
    fireEvent.keyDown(window, { key: 'Enter' });
    fireEvent.keyDown(window, { key: 'a' });
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(screen.getByPlaceholderText('https://example.com/reelharbour/repo.json'), { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(2);
    // A closed dialog no longer listens.
    view.unmount();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it("closes an extension's detail", () => {
    const onClose = vi.fn();
    render(createElement(PluginDetail, { plugin: plugin(), isInstalled: false, installing: false, onInstall: noop, onUninstall: noop, onOpenUrl: noop, onClose }));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
