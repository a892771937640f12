// A failed service answer as the API client throws it.
import { ApiError } from '../service/apiClient';

export function apiError(status: number, code?: string, fields: Partial<Pick<ApiError, 'message' | 'limit' | 'retryAfter' | 'hint'>> = {}): ApiError {
  return Object.assign(new ApiError(code ?? `HTTP ${status}`, status, code), fields);
}
