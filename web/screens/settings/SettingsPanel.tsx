// The settings popover: the notification pause, every notification setting, start with the
// session, the version and updates. Every change takes effect at once.
import { useEffect, useRef, useState } from 'react';
import type { JSX } from 'react';
import { isAutostartEnabled, setAutostart } from '../../shell';
import { appVersion } from '../../service/config';
import { getNotifySettings, parseKeywords, subscribeNotifySettings, updateNotifySettings } from '../../desktop/notifySettings';
import type { NotifySettings } from '../../desktop/notifySettings';
import { previewOptions, snoozeStatusText } from './settingsModel';
import { getUpdateSettings, subscribeUpdateSettings, updateUpdateSettings } from '../../desktop/updateSettings';
import { updateStatusText } from '../../desktop/updateManager';
import { useUpdater } from '../../desktop/useUpdater';
import { Glyph } from '../common/Glyph';
import { useFocusTrap } from '../common/useFocusTrap';

type ToggleKey = 'globalToastEnabled' | 'dmToastEnabled' | 'soundEnabled';
const toggles: readonly { key: ToggleKey; label: string }[] = [
  { key: 'globalToastEnabled', label: '전체 대화방 알림' },
  { key: 'dmToastEnabled', label: '1:1 대화 알림' },
  { key: 'soundEnabled', label: '알림 소리' },
];

const maxTimerMs = 2 ** 31 - 1;

export function SettingsPanel({ onClose }: { onClose?: () => void }): JSX.Element {
  const [settings, setSettings] = useState<NotifySettings>(getNotifySettings);
  const [updateSettings, setUpdateSettings] = useState(getUpdateSettings);
  const [autostartOn, setAutostartOn] = useState(false);
  // Disabled until the first read arrives, and while a change runs.
  const [autostartBusy, setAutostartBusy] = useState(true);
  const [keywordText, setKeywordText] = useState(() => getNotifySettings().keywords.join(', '));
  // The typed text not yet stored; stored when the panel closes too.
  const unsavedKeywords = useRef<string | null>(null);
  const mounted = useRef(true);
  const { state: update, checkNow, install } = useUpdater();
  const panelRef = useRef<HTMLDivElement>(null);
  useFocusTrap(panelRef);
  // Draws the panel again when the pause ends, so its line goes by itself.
  const [, setPauseEnded] = useState(0);
  const snoozeUntil = settings.snoozeUntil;
  useEffect(() => {
    if (snoozeUntil === null || !Number.isFinite(snoozeUntil)) return undefined;
    let timer: ReturnType<typeof setTimeout> | undefined;
    // A longer wait than a timer holds is taken in steps.
    const arm = (left: number) => {
      timer = setTimeout(() => {
        const rest = snoozeUntil - Date.now();
        if (rest > 0) arm(rest);
        else setPauseEnded((n) => n + 1);
      }, Math.min(left, maxTimerMs));
    };
    const left = snoozeUntil - Date.now();
    if (left > 0) arm(left);
    return () => clearTimeout(timer);
  }, [snoozeUntil]);

  useEffect(() => {
    mounted.current = true;
    const stopNotify = subscribeNotifySettings(setSettings);
    const stopUpdate = subscribeUpdateSettings(setUpdateSettings);
    isAutostartEnabled()
      .catch(() => false)
      .then((on) => {
        if (!mounted.current) return;
        setAutostartOn(on);
        setAutostartBusy(false);
      });
    return () => {
      mounted.current = false;
      stopNotify();
      stopUpdate();
      if (unsavedKeywords.current !== null) updateNotifySettings({ keywords: parseKeywords(unsavedKeywords.current) });
    };
  }, []);

  const commitKeywords = () => {
    if (unsavedKeywords.current === null) return;
    const keywords = parseKeywords(unsavedKeywords.current);
    unsavedKeywords.current = null;
    updateNotifySettings({ keywords });
    setKeywordText(keywords.join(', '));
  };

  const changeAutostart = async (on: boolean) => {
    setAutostartBusy(true);
    let readBack: boolean;
    try {
      await setAutostart(on);
      readBack = await isAutostartEnabled();
    } catch {
      readBack = await isAutostartEnabled().catch(() => false);
    }
    if (!mounted.current) return;
    setAutostartOn(readBack);
    setAutostartBusy(false);
  };

  const snoozeLine = snoozeStatusText(settings.snoozeUntil, Date.now());
  const updateBusy = update.status === 'checking' || update.status === 'downloading' || update.status === 'installing';

  return (
    <div ref={panelRef} className="qb-settings" role="dialog" aria-modal="true" aria-label="설정">
      <div className="qb-settings__head">
        <span className="qb-settings__title">
          <Glyph name="settings" size={14} /> 설정
        </span>
        {onClose && (
          <button type="button" className="qb-settings__close" aria-label="설정 닫기" onClick={onClose}>
            <Glyph name="x" size={14} />
          </button>
        )}
      </div>
      <div className="qb-settings__body">
        {snoozeLine !== null && (
          <div className="qb-settings__snooze">
            <span>{snoozeLine}</span>
            <button type="button" className="qb-settings__resume" onClick={() => updateNotifySettings({ snoozeUntil: null })}>
              알림 다시 켜기
            </button>
          </div>
        )}
        {toggles.map(({ key, label }) => (
          <label key={key} className="qb-settings__row">
            <input
              type="checkbox"
              checked={settings[key]}
              onChange={(e) => updateNotifySettings({ [key]: e.target.checked })}
            />
            <span>{label}</span>
          </label>
        ))}
        <label
          className="qb-settings__row"
          title="끄면 PC를 쓰는 동안(3분 안에 키보드·마우스 입력) 휴대폰에는 채팅 알림이 오지 않고, 3분 넘게 손을 떼면 휴대폰으로 옵니다"
        >
          <input
            type="checkbox"
            checked={settings.keepMobileNotify}
            onChange={(e) => updateNotifySettings({ keepMobileNotify: e.target.checked })}
          />
          <span>PC 사용 중에도 휴대폰 알림 받기</span>
          <span className="qb-settings__hint">끄면 PC 사용 중엔 휴대폰 조용</span>
        </label>
        <fieldset className="qb-settings__group">
          <legend className="qb-settings__legend">알림 내용 표시</legend>
          {previewOptions.map((option) => (
            <label key={option.value} className="qb-settings__row" title={option.hint}>
              <input
                type="radio"
                name="qb-preview-mode"
                value={option.value}
                checked={settings.previewMode === option.value}
                onChange={() => updateNotifySettings({ previewMode: option.value })}
              />
              <span>{option.label}</span>
              <span className="qb-settings__hint">{option.hint}</span>
            </label>
          ))}
        </fieldset>
        <fieldset className="qb-settings__group qb-settings__group--stack">
          <legend className="qb-settings__legend">키워드 알림</legend>
          <input
            type="text"
            className="qb-settings__keywords"
            aria-label="키워드 알림"
            placeholder="예: 재고, 발주"
            value={keywordText}
            onChange={(e) => {
              unsavedKeywords.current = e.target.value;
              setKeywordText(e.target.value);
            }}
            onBlur={commitKeywords}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && !e.nativeEvent.isComposing) commitKeywords();
            }}
          />
          <span className="qb-settings__hint">쉼표로 구분 — 알림을 꺼 둔 방에서도 이 단어가 오면 알려드려요</span>
        </fieldset>
        <label className="qb-settings__row">
          <input
            type="checkbox"
            checked={autostartOn}
            disabled={autostartBusy}
            onChange={(e) => void changeAutostart(e.target.checked)}
          />
          <span>윈도우 시작 시 자동 실행</span>
        </label>
        <div className="qb-settings__version">버전 {appVersion}</div>
        <div className="qb-settings__update">
          {update.status === 'available' ? (
            <button type="button" className="qb-settings__update-btn" onClick={() => void install()}>
              새 버전 {update.version} 설치
            </button>
          ) : (
            <button type="button" className="qb-settings__update-btn" disabled={updateBusy} onClick={() => void checkNow()}>
              업데이트 확인
            </button>
          )}
          <span>{updateStatusText(update) ?? ''}</span>
        </div>
        <label className="qb-settings__row">
          <input
            type="checkbox"
            checked={updateSettings.autoInstallOnLaunch}
            onChange={(e) => updateUpdateSettings({ autoInstallOnLaunch: e.target.checked })}
          />
          <span>시작할 때 새 버전 자동 설치</span>
        </label>
      </div>
    </div>
  );
}
